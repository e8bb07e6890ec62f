#pragma once
// A named, immutable 2-D path: a traced outline or a named rectangle such as a satellite
// area of the map pictures.
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <mutex>

namespace model {

class HVPath {
public:
    // Keeps a copy of `path`.
    explicit HVPath(const QPainterPath& path);
    // A path made of the rectangle (x, y, width, height), in single precision.
    explicit HVPath(float x, float y, float width, float height);
    static HVPath initWithPath(const QPainterPath& path) { return HVPath(path); }
    static HVPath initWithRect(float x, float y, float width, float height) {
        return HVPath(x, y, width, height);
    }

    HVPath(const HVPath& other);
    HVPath& operator=(const HVPath& other);

    const QPainterPath& path() const { return path_; }
    QString name() const;
    void setName(const QString& name);

    // The one containment rule of the app's paths: inside by the non-zero winding rule, or
    // on the outline. Qt's own test leaves out the right and bottom edges, which would make
    // the tracer start again on the border pixels of every outline it found.
    bool containsPoint(QPointF point) const;

private:
    void prepare();

    QPainterPath path_;
    // The outline as closed polygons and its bounds, made once: the path never changes.
    QList<QPolygonF> outline_;
    QRectF bounds_;
    mutable std::mutex nameMutex_;  // the name is read and written whole
    QString name_;
};

}  // namespace model
