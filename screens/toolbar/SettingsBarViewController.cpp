/*
 * Joins the tool bar's model, its strip of cells and its close button to the delegate. Presses on
 * the strip enter the model by index; the model answers through cellChanged, which copies an
 * item's look into its cell, and itemReported, which passes the tool number on. Layout runs apart
 * from this: at construction and after each resize, the frames are computed from size, device and
 * orientation and applied to the button and the strip.
 */
#include "screens/toolbar/SettingsBarViewController.h"

#include <QPainter>
#include <QToolButton>

#include "app/presentation/LightOnDark.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootLayout.h"
#include "app/traits/DeviceTraits.h"
#include "screens/toolbar/MapSettingsBarMap.h"
#include "screens/toolbar/SettingsBarMap.h"

namespace screens {

namespace {
// Alpha 215 of 255 is about 84 percent opaque, so what lies behind the bar shows through a little.
const QColor kBarBackground(20, 20, 20, 215);
}

// The model receives this object while it is still being built, which works because its
// constructor only stores the reference. It must not call back before the strip exists, since
// cellChanged writes to it.
SettingsBarViewController::SettingsBarViewController(Environment environment, QWidget* parent)
    : app::ViewController(parent),
      images_(environment.images ? std::move(environment.images) : bundleImages()),
      traits_(environment.traits),
      givenMap_(environment.map),
      model_(*this),
      btnClose_(new QToolButton(this)),
      collectionView_(new ToolStripView(this)) {
    btnClose_->setAutoRaise(true);
    // Its light glyph on a dark panel when hovered or pressed.
    app::setLightOnDark(btnClose_);
    btnClose_->setFocusPolicy(Qt::NoFocus);
    btnClose_->resize(kCloseSize);
    btnClose_->setIconSize(kCloseSize);
    connect(btnClose_, &QToolButton::clicked, this, [this] { btnCloseWasPressed(); });
    connect(collectionView_, &ToolStripView::tapped, this,
            [this](int index) { model_.tapItem(index); });
    connect(collectionView_, &ToolStripView::highlighted, this,
            [this](int index) { model_.didHighlightItem(index); });
    connect(collectionView_, &ToolStripView::unhighlighted, this,
            [this](int index) { model_.didUnhighlightItem(index); });

    // The order matters: updateItems reads the globe set here to dim the items, and reloadCells
    // sizes the strip by the model's count. The first two calls announce nothing, so reloadCells
    // gives the cells their first look.
    model_.setMap(givenMap_);
    model_.updateItems();
    reloadCells();
    adjustLayout();
}

SettingsBarViewController::~SettingsBarViewController() = default;

void SettingsBarViewController::setMapViewController(app::MapViewController* controller) {
    app::ViewController::setMapViewController(controller);
    if (givenMap_) return;  // a fake stands in for the globe
    // The previous forwarder is destroyed here while the model still points to it, so setMap has
    // to follow before anything reads the globe. A null controller leaves the model without a
    // globe, with every state off.
    ownMap_ = controller ? makeMapSettingsBarMap(*controller) : nullptr;
    model_.setMap(ownMap_.get());
    model_.selectedDataChanged();
}

QRect SettingsBarViewController::rectForItem(int number) const {
    const int index = model_.indexOfItem(number);
    // An unknown number gives a null rectangle at the origin, unlike a known item out of sight,
    // which gives the strip's position.
    if (index < 0) return {};
    const QRect frame = collectionView_->visibleCellRect(index);
    // A cell out of sight: a point at the strip's origin.
    if (frame.isNull()) return QRect(collectionView_->pos(), QSize(0, 0));
    // From the strip's coordinates to the bar's: a cell at (10, 0) in a strip at (60, 0) is
    // reported at (70, 0).
    return frame.translated(collectionView_->pos());
}

void SettingsBarViewController::btnCloseWasPressed() {
    // Only asks; the bar does not hide itself.
    if (delegate_) delegate_->settingsBarViewControllerShouldHide(*this);
}

void SettingsBarViewController::itemReported(int number) {
    if (delegate_) delegate_->settingsBarViewControllerDidSelectItem(*this, number);
}

// The whole cell state is built anew from the model, so the index is all a caller has to give,
// whichever flag changed.
void SettingsBarViewController::cellChanged(int index) {
    ToolCellState state;
    state.icon = images_(model_.iconName(index));
    state.selected = model_.isSelected(index);
    state.contentAlpha = model_.contentAlpha(index);
    state.cellAlpha = model_.cellAlpha(index);
    collectionView_->setCell(index, state);
}

void SettingsBarViewController::reloadCells() {
    // The strip gets its number of cells before any of them is set.
    collectionView_->reloadData(model_.count());
    for (int i = 0; i < model_.count(); ++i) cellChanged(i);
}

// MARK: layout

bool SettingsBarViewController::isTablet() const {
    if (traits_) return traits_->isTablet();
    const auto* root = app::NubiglobeViewController::of(this);
    return !root || root->traits().isTablet();
}

bool SettingsBarViewController::isLandscape() const {
    if (traits_) return traits_->isLandscape();
    if (const auto* root = app::NubiglobeViewController::of(this))
        return root->traits().isLandscape();
    // A bar of 84 by 500 counts as landscape, one of 500 by 84 as portrait, and a square one as
    // portrait.
    return width() < height();  // on its own: a column is the landscape bar
}

QSize SettingsBarViewController::sizeHint() const {
    // A default QSize is invalid, which Qt's layouts read as no preferred size.
    if (!isTablet()) return {};
    const bool landscape = isLandscape();
    // The thickness the root's containers give a tablet's panels (the bar's own size may not
    // have reached it when it is asked).
    const int across = landscape ? app::kPanelWidthTablet : app::kPanelHeightTablet;
    const int length = settingsBarLength(model_.count(), kItemSizeTablet, kSpacingTablet,
                                         kCloseSize, across, landscape, true);
    return landscape ? QSize(across, length) : QSize(length, across);
}

void SettingsBarViewController::adjustLayout() {
    const bool tablet = isTablet();
    const bool landscape = isLandscape();
    // A turned bar asks for its length the other way.
    if (landscape != laidOutLandscape_) {
        laidOutLandscape_ = landscape;
        updateGeometry();
    }
    frames_ = settingsBarLayout(size(), kCloseSize, landscape, tablet);
    btnClose_->setGeometry(frames_.close);
    btnClose_->setIcon(QIcon(QPixmap::fromImage(images_(QString::fromLatin1(frames_.closeImage)))));
    collectionView_->setItemSize(tablet ? kItemSizeTablet : kItemSizePhone);
    collectionView_->setSpacing(tablet ? kSpacingTablet : kSpacingPhone);
    collectionView_->setVertical(frames_.vertical);
    collectionView_->setContentInsets(frames_.contentInsets);
    collectionView_->setGeometry(frames_.container);
    collectionView_->setFadeStops(frames_.fadeStops);
}

// In this class only a resize leads back to the layout; a change of orientation that keeps the
// size needs a call to adjustLayout from outside.
void SettingsBarViewController::resizeEvent(QResizeEvent* event) {
    app::ViewController::resizeEvent(event);
    adjustLayout();
}

void SettingsBarViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBarBackground);
}

}  // namespace screens
