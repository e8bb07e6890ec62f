/*
 * Builds section header widgets by hand, with fixed geometry instead of a layout. The style picks
 * the height, type size, margins and whether a background picture is laid beneath the title. The
 * title label carries an object name, by which it can be found again later. Since no layout is
 * installed, resizing a finished view does not move its children.
 */
#include "screens/settings/HVTableSectionView.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include "screens/BundleImages.h"

namespace screens {

namespace {

constexpr char kTitleLabelName[] = "HVTableSectionViewTitle";

// The limits are exclusive: a width of 540 still gets 40, and 320 gets 20.
int sideMargin(float width) {
    if (width > 540) return 52;
    if (width > 320) return 40;
    return 20;
}

}  // namespace

std::unique_ptr<QWidget> HVTableSectionView::tableSectionViewWithTitle(const QString& title,
                                                                       float tableWidth) {
    return tableSectionViewWithTitle(title, 0, tableWidth);
}

std::unique_ptr<QWidget> HVTableSectionView::tableSectionViewWithTitle(const QString& title,
                                                                       int style,
                                                                       float tableWidth) {
    const int width = int(tableWidth);
    const int viewHeight = heightForStyle(style);
    auto view = std::make_unique<QWidget>();
    view->resize(width, viewHeight);
    if (style == 0) {
        // Created before the title, so it lies beneath it in the stacking order.
        auto* background = new QLabel(view.get());
        background->setGeometry(0, 0, width, viewHeight);
        background->setScaledContents(true);
        const QImage image = bundleImages()(QStringLiteral("section_background"));
        // Without the picture the background label stays empty and the title still shows.
        if (!image.isNull()) background->setPixmap(QPixmap::fromImage(image));
    }
    auto* label = new QLabel(title, view.get());
    label->setObjectName(QLatin1String(kTitleLabelName));
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(style == 0 ? 16 : 17);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setOffset(0, 1);
    // Without blur the shadow is a sharp, half-transparent copy of the text one pixel lower.
    shadow->setBlurRadius(0);
    label->setGraphicsEffect(shadow);
    if (style == 0) {
        label->setGeometry(10, 0, width - 20, viewHeight);
    } else {
        // The title keeps its type size: a scale floor of 2.0 leaves no room to shrink.
        const int margin = sideMargin(tableWidth);
        // A width of 768 gives a margin of 52 and a label 664 wide.
        label->setGeometry(margin, 0, width - 2 * margin, viewHeight);
    }
    return view;
}

// Null when the view holds no label of that name.
QLabel* HVTableSectionView::titleLabel(const QWidget& view) {
    return view.findChild<QLabel*>(QLatin1String(kTitleLabelName));
}

}  // namespace screens
