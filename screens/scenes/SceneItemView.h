#pragma once
// An item of the scene strip: the scene's thumbnail as a disc (cut out by the bundle image
// "circle_mask"), its selection ring ("circle", or "circle_active" while selected), a marker
// shown only while selected, and the title under it where the strip has room for one; the last
// item adds a scene. A pressed scene item shows at half opacity. The panel sizes the items to
// its strip.
#include <QAbstractButton>
#include <QImage>
#include <QRect>

#include "screens/BundleImages.h"

namespace screens {

// `image` scaled to a square of `side` points and cut to a disc by "circle_mask" (a plain
// disc when the bundle has no mask).
QImage discThumbnail(const QImage& image, const ImageLookup& images, int side);

class SceneItemView : public QAbstractButton {
    Q_OBJECT
public:
    // An add item when `addItem`, else a scene item.
    SceneItemView(ImageLookup images, bool addItem, QWidget* parent = nullptr);

    bool isAddItem() const { return addItem_; }
    // A scene item's content (updateSceneCellContentView).
    void setScene(const QString& title, const QImage& image);
    const QString& title() const { return title_; }
    const QImage& thumbnail() const { return thumbnail_; }
    // The ring and the marker (selectCell / deselectCell).
    void setItemSelected(bool selected);
    bool isItemSelected() const { return selected_; }
    // The item's size, its disc inside it and whether the title shows under the disc.
    void setMetrics(QSize size, QRect disc, bool showsTitle);
    QRect discRect() const { return disc_; }
    bool showsTitle() const { return showsTitle_; }

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageLookup images_;
    bool addItem_;
    bool selected_ = false;
    bool showsTitle_ = true;
    QRect disc_;
    QString title_;
    QImage image_;      // the scene's picture as taken
    QImage thumbnail_;  // cut to the disc at its size
};

}  // namespace screens
