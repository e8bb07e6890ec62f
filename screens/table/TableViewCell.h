#pragma once
// A row of a TableView: a widget the list lays out at full width and one row's height. The
// list keeps rows it no longer shows for reuse under their reuse identifier; a row made ready
// for reuse forgets what it showed. Highlighting (while pressed or selected) and editing are
// told by the list; the accessory view sits at the right edge.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace screens {

class TableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit TableViewCell(QString reuseIdentifier, QWidget* parent = nullptr);

    const QString& reuseIdentifier() const { return reuseIdentifier_; }
    // Called when the list takes the row back for reuse.
    virtual void prepareForReuse() {}

    bool isHighlighted() const { return highlighted_; }
    // The highlighted look: a light bar behind the content.
    virtual void setHighlighted(bool highlighted);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    // The row's content goes into this layout, left of the accessory.
    QHBoxLayout* contentLayout() const { return content_; }
    QWidget* accessoryView() const { return accessory_; }
    // The row takes the view over; null removes the present one.
    void setAccessoryView(QWidget* view);
    // Drawn stretched behind the content (null: none).
    void setBackgroundImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString reuseIdentifier_;
    QHBoxLayout* row_;
    QHBoxLayout* content_;
    QPointer<QWidget> accessory_;
    QImage background_;
    bool highlighted_ = false;
    bool editing_ = false;
};

}  // namespace screens
