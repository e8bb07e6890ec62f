#pragma once
// An item of the scene strip: the scene's thumbnail as a disc (cut out by the bundle image
// "circle_mask"), its selection ring ("circle", or "circle_active" while selected), a marker
// shown only while selected, and the title under it; the last item adds a scene. A pressed
// scene item shows at half opacity.
#include <QAbstractButton>
#include <QImage>

#include "screens/BundleImages.h"

namespace screens {

// `image` scaled to a square of `side` points and cut to a disc by "circle_mask" (a plain
// disc when the bundle has no mask).
QImage discThumbnail(const QImage& image, const ImageLookup& images, int side);

class SceneItemView : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDisc = 64;
    static constexpr int kWidth = 84;
    static constexpr int kHeight = 96;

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

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageLookup images_;
    bool addItem_;
    bool selected_ = false;
    QString title_;
    QImage thumbnail_;
};

}  // namespace screens
