#pragma once
// The add-favourite button of a search result row: an image button that remembers the row it
// belongs to. It looks pressed only while the user's own press is on it, never because its row
// is highlighted.
#include <QAbstractButton>
#include <QImage>

#include "screens/table/IndexPath.h"

namespace screens {

class HVButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HVButton(QWidget* parent = nullptr);

    // The button takes the image's size (none without an image).
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    IndexPath indexPath() const { return indexPath_; }
    void setIndexPath(IndexPath indexPath) { indexPath_ = indexPath; }

    // Honoured only while a press on the button is held inside it; otherwise it clears.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_ && isDown(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    IndexPath indexPath_;
    bool highlighted_ = false;
};

}  // namespace screens
