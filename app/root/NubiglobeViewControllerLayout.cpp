// The root screen's bars, containers, full-screen mode and layout (see the header's block).
#include <QBoxLayout>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include "app/globe/GlobePanels.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/Presenter.h"
#include "app/root/LayerSettingsScreens.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootAnimator.h"
#include "app/root/RootBar.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace app {
namespace {

// Where a container keeps its position.
constexpr char kTag[] = "tag";
// A container on its way out: shown until its slide ends, but bound for its hidden frame.
constexpr char kLeaving[] = "leaving";
// The arrow image an arrow button shows.
constexpr char kImageName[] = "imageName";
// Property names handed to the animator. geometry is a QWidget property, opacity belongs to the
// graphics effect rather than the widget, and backgroundAlpha is animated on the bottom bar alone.
constexpr char kGeometry[] = "geometry";
constexpr char kOpacity[] = "opacity";
constexpr char kBackgroundAlpha[] = "backgroundAlpha";
// The arrow images' size in points (their "@2x" files are twice as large).
constexpr int kArrowButtonSize = 30;
constexpr int kFullscreenButtonSize = 36, kFullscreenButtonMargin = 8;
constexpr int kWebcamButtonSize = 44, kWebcamIconSize = 32;
// The phone's date keeps this far from the window's edges and from the items beside it.
constexpr int kDateMargin = 8;
// The head-up bar lets the globe show through.
constexpr qreal kHudBackgroundAlpha = 0.7;

// Returns -1 when the property is missing or not a number. An unset property reads as an invalid
// QVariant, and its toInt clears ok.
int tagOf(const QWidget* view) {
    bool ok = false;
    const int tag = view->property(kTag).toInt(&ok);
    return ok ? tag : -1;
}

// Closed, or closing.
bool isOut(const QWidget* container) {
    // isHidden is the widget's own flag, so a container that has not been hidden itself counts as
    // in even while the whole screen is not visible.
    return container->isHidden() || container->property(kLeaving).toBool();
}

// A bundle image as an icon: "<name>@2x.png" takes the room of its half size.
QIcon bundleIcon(const QString& name) {
    // An image that cannot be loaded gives a null icon, which layoutButton tests for to fall back
    // on a style arrow.
    const QDir bundle(QString::fromStdString(platform::paths::resourcesDirectory()));
    QImage image(bundle.filePath(name + QStringLiteral("@2x.png")));
    if (image.isNull()) return {};
    // With a ratio of 2, a 60 by 60 pixel file is drawn in 30 by 30 points, the arrow buttons'
    // icon size.
    image.setDevicePixelRatio(2);
    return QIcon(QPixmap::fromImage(image));
}

// A widget's opacity is its opacity effect's, made when it first is less than 1.
QGraphicsOpacityEffect* opacityEffect(QWidget* widget, qreal opacity) {
    // Null means that the widget has no effect and is asked to be opaque, which it already is, so
    // callers have nothing to animate. An effect once made stays on the widget, which owns it,
    // also after the opacity is back at 1.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect && opacity < 1.0) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

QToolButton* makeArrowButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->resize(kArrowButtonSize, kArrowButtonSize);
    button->setIconSize({kArrowButtonSize, kArrowButtonSize});
    button->hide();
    return button;
}

}  // namespace

void NubiglobeViewController::buildContainers() {
    // The scene container: the tool bar and the scene panel, side by side in its portrait strip
    // and one above the other in its landscape column.
    sceneContainerView_ = new QWidget(this);
    sceneColumn_ = new QBoxLayout(QBoxLayout::LeftToRight, sceneContainerView_);
    sceneColumn_->setContentsMargins(0, 0, 0, 0);
    sceneColumn_->setSpacing(0);
    // Unlike the scene container, the layer container is not made here and must exist before this
    // call.
    auto* layerColumn = new QVBoxLayout(layerContainerView_);
    layerColumn->setContentsMargins(0, 0, 0, 0);
    const bool landscape = traits_->isLandscape();
    // layoutBars reads the positions back through tagOf, so both containers need their tag before
    // the first layout.
    sceneContainerView_->setProperty(kTag, sceneContainerPosition(landscape));
    layerContainerView_->setProperty(kTag, layerContainerPosition(landscape));

    // The arrows that bring a closed container back.
    btnShowSceneView_ = makeArrowButton(this);
    connect(btnShowSceneView_, &QToolButton::clicked, this, [this] { btnOpenSceneWasPressed(); });
    btnShowLayerView_ = makeArrowButton(this);
    connect(btnShowLayerView_, &QToolButton::clicked, this, [this] { btnOpenLayerWasPressed(); });

    fullscreenButton_ = new QToolButton(this);
    fullscreenButton_->setAutoRaise(true);
    fullscreenButton_->resize(kFullscreenButtonSize, kFullscreenButtonSize);
    // The icon leaves 5 points free on each side: 36 - 10 = 26.
    fullscreenButton_->setIconSize({kFullscreenButtonSize - 10, kFullscreenButtonSize - 10});
    fullscreenButton_->setIcon(barGlyphIcon(BarGlyph::ExitFullScreen, kFullscreenButtonSize - 10));
    fullscreenButton_->setToolTip(localizedString("Exit Full Screen"));
    // It floats over the globe: the bars' grey behind it and a light rim keep it in sight on
    // any colour.
    fullscreenButton_->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(20, 20, 20, 200); border: 1px solid rgba(255, 255, "
        "255, 120); border-radius: 6px; }"));
    fullscreenButton_->hide();
    connect(fullscreenButton_, &QToolButton::clicked, this, [this] { btnFullscreenWasPressed(); });

    // The webcam layer's glyph and the directory's name, big enough to be seen and hit, on the
    // bars' grey so that it stands out over the globe as the full-screen button does.
    webcamTravelButton_ = new QToolButton(this);
    webcamTravelButton_->setAutoRaise(true);
    webcamTravelButton_->setIcon(bundleIcon(QStringLiteral("layer_webcam_active")));
    webcamTravelButton_->setIconSize({kWebcamIconSize, kWebcamIconSize});
    webcamTravelButton_->setText(QStringLiteral("webcams.travel"));
    webcamTravelButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    webcamTravelButton_->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(20, 20, 20, 200); color: white; border: 1px solid "
        "rgba(255, 255, 255, 120); border-radius: 6px; padding: 4px 8px; }"));
    // Measured after the icon, text, button style and style sheet are set, since they all count in
    // the size hint. The result is at least 44 points each way but wider if the text needs it.
    // layoutBars later uses this size to centre the button.
    webcamTravelButton_->resize(
        webcamTravelButton_->sizeHint().expandedTo(QSize(kWebcamButtonSize, kWebcamButtonSize)));
    webcamTravelButton_->hide();
}

// Null when there is no settings bar controller or when it is of another type, so callers must
// test the result.
SettingsBarPanel* NubiglobeViewController::settingsBar() const {
    return dynamic_cast<SettingsBarPanel*>(settingsBarViewController_.data());
}

// Where the widget will be once a running slide ends. Layout code reads this rather than
// geometry(), so that frames worked out in the middle of a slide fit the final arrangement.
QRect NubiglobeViewController::finalGeometry(const QWidget* widget) const {
    return animator_->finalValue(widget, kGeometry).toRect();
}

RootLayoutGeometry NubiglobeViewController::layoutGeometry() const {
    RootLayoutGeometry g;
    g.view = size();
    // QRect::bottom() is the last row inside the rectangle, so the edge below it needs + 1. A 44
    // high bar at y 0 has bottom 43 and gives 44; slid out to y -44 it has bottom -1 and gives 0.
    g.topBarMaxY = finalGeometry(topBar_).bottom() + 1;
    g.bottomBarMinY = finalGeometry(bottomBar_).top();
    g.tablet = traits_->isTablet();
    return g;
}

// Null for a view that is neither container. layoutBars and the rotation code use the result
// unchecked because they pass just these two.
QToolButton* NubiglobeViewController::arrowButtonForContainerView(const QWidget* view) const {
    if (view == sceneContainerView_) return btnShowSceneView_;
    if (view == layerContainerView_) return btnShowLayerView_;
    return nullptr;
}

void NubiglobeViewController::updateScenePanelForClimateView() {
    // A tablet's climate view has no scenes. Only the panel goes: the tool bar beside it in the
    // container keeps the climate item that switches the view back.
    if (!sceneViewController_) return;
    sceneViewController_->setHidden(traits_->isTablet() &&
                                    mapViewController().layerSwitches().isClimateViewEnabled());
}

// Without an effect there is nothing to set: opacityEffect returns null only if the widget is
// opaque and should stay so.
void NubiglobeViewController::setOpacity(QWidget* widget, qreal opacity) {
    if (QGraphicsOpacityEffect* effect = opacityEffect(widget, opacity))
        animator_->set(effect, kOpacity, opacity);
}

void NubiglobeViewController::animateOpacity(QWidget* widget, qreal opacity,
                                             std::function<void()> done) {
    // When no effect is needed the widget is already opaque, so done runs at once instead of being
    // dropped.
    if (QGraphicsOpacityEffect* effect = opacityEffect(widget, opacity))
        animator_->animate(effect, kOpacity, opacity, std::move(done));
    else if (done)
        done();
}

// MARK: laying out

void NubiglobeViewController::layoutBars() {
    // The map view fills the whole window, under the bars. What the bars cover is reported
    // separately by updateBorderHeights.
    mapView_->setGeometry(rect());
    const int w = width(), h = height();
    // Full-screen mode keeps the bars off screen, but for the head-up bottom bar.
    const int top = topBar_->height();
    // The bars go first, because layoutGeometry below takes the room for containers and arrows
    // from the bars' final frames.
    animator_->place(topBar_, kGeometry, QRect(0, isFullscreen_ ? -top : 0, w, top));
    const int bottom = bottomBar_->sizeHint().height();
    const bool bottomOut = isFullscreen_ && !hudBarShown_;
    // In a window 800 high, a 50 high bar sits at y 750 when shown and at y 800, just below the
    // edge, when out.
    animator_->place(bottomBar_, kGeometry, QRect(0, bottomOut ? h : h - bottom, w, bottom));

    // Containers and arrows follow the size, also while they slide: a slide (the first
    // layout's, a user's) goes on to where the new size puts its end, not where the old one did.
    const RootLayoutGeometry g = layoutGeometry();
    for (QWidget* container : {sceneContainerView_, layerContainerView_}) {
        const int position = tagOf(container);
        // A hidden or leaving container is given a destination as one that is out, so a resize
        // during its slide does not bring it back.
        animator_->place(container, kGeometry, containerDestination(position, g, isOut(container)));
        QToolButton* arrow = arrowButtonForContainerView(container);
        // A sliding arrow just gets a new end for its slide. One at rest goes through
        // layoutButton, which also changes its image if its position has changed.
        if (animator_->isAnimating(arrow, kGeometry))
            animator_->place(arrow, kGeometry, arrowButtonFrame(finalGeometry(arrow), position, g));
        else
            layoutButton(arrow, position);
    }
    if (traits_->isTablet()) {
        const bool landscape = traits_->isLandscape();
        const QSize button = webcamTravelButton_->size();
        const QPoint centre =
            webcamButtonCenter(landscape, button, finalGeometry(sceneContainerView_).size(), top);
        webcamTravelButton_->setGeometry(
            QRect(centre - QPoint(button.width() / 2, button.height() / 2), button));
    }
    // Comes after the containers and arrows, whose final frames this button has to avoid.
    layoutFullscreenButton();
    if (timestamp_->parentWidget() == this) {
        const int labelHeight = timestamp_->sizeHint().height();
        // Sets the width and height but keeps the old y. The height must be in place before
        // layoutDtgAnimated, which reads it back to work out the y.
        animator_->place(
            timestamp_, kGeometry,
            QRect(kDateMargin, finalGeometry(timestamp_).y(), w - 2 * kDateMargin, labelHeight));
        layoutDtgAnimated(false);
    }
    secondScreenOverlay_->setGeometry(rect());
    if (connectionScreen_) connectionScreen_->setGeometry(rect());
    updateBorderHeights();
}

// The obstacles that the full-screen button and the phone's date must keep clear of, as final
// frames cut to the window.
std::vector<QRect> NubiglobeViewController::shownContainersAndArrows() const {
    std::vector<QRect> shown;
    // A container on its way out ends off the screen and keeps nothing clear.
    for (QWidget* container : {sceneContainerView_, layerContainerView_})
        if (!container->isHidden()) shown.push_back(finalGeometry(container) & rect());
    for (QWidget* arrow : {btnShowSceneView_, btnShowLayerView_})
        if (!arrow->isHidden()) shown.push_back(finalGeometry(arrow));
    return shown;
}

void NubiglobeViewController::layoutFullscreenButton() {
    const QRect frame = fullscreenButtonFrame(fullscreenButton_->size(), size(),
                                              shownContainersAndArrows(), kFullscreenButtonMargin);
    // A button in sight slides to its new place when something comes in its way. One that is
    // hidden, or already there, is placed without a slide of its own.
    if (fullscreenButton_->isVisible() && frame.topLeft() != fullscreenButton_->pos())
        animator_->animate(fullscreenButton_, kGeometry, frame);
    else
        animator_->place(fullscreenButton_, kGeometry, frame);
}

void NubiglobeViewController::updateBorderHeights() {
    // Full-screen mode owns the heights until its bars are back.
    if (bordersHeld_) return;
    // What a shown bar covers of the globe; a hidden one gives its height back.
    const int h = height();
    const QRect top = finalGeometry(topBar_);
    const QRect bottom = finalGeometry(bottomBar_);
    // With a height of 600, a 44 high top bar gives 44 and a bottom bar starting at y 550 gives
    // 50. The clamp turns a bar outside the window into 0 and one taller than the window into the
    // window's height. isVisibleTo also works before the window itself is shown.
    setGlobeBorderHeights(
        topBar_->isVisibleTo(this) ? float(std::clamp(top.bottom() + 1, 0, h)) : 0.0f,
        bottomBar_->isVisibleTo(this) ? float(std::clamp(h - bottom.top(), 0, h)) : 0.0f);
}

void NubiglobeViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBars();
}

// Lays out everything for the current orientation, then decides for each container whether it
// comes in or leaves its arrow. It runs after a rotation, when willRotateToInterfaceOrientation
// has hidden both.
void NubiglobeViewController::layoutScreenItems() {
    const bool landscape = traits_->isLandscape();
    sceneColumn_->setDirection(landscape ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (sceneViewController_ && traits_->isTablet()) {
        const int least = kScenePanelMinimumLengthTablet;
        // The minimum applies along the container's long direction. The other side is reset to 0,
        // which clears what the previous orientation had set.
        sceneViewController_->setMinimumSize(landscape ? QSize(0, least) : QSize(least, 0));
    }
    const int scenePosition = sceneContainerPosition(landscape);
    const int layerPosition = layerContainerPosition(landscape);
    // The new positions must be stored before layoutBars, which places containers, arrows and the
    // webcam button from the tags.
    sceneContainerView_->setProperty(kTag, scenePosition);
    layerContainerView_->setProperty(kTag, layerPosition);
    // The bars for the size, the arrows and the webcam button by the new positions.
    layoutBars();
    updateScenePanelForClimateView();
    layoutContainerView(sceneContainerView_, scenePosition);
    layoutContainerView(layerContainerView_, layerPosition);

    const auto restore = [this](QWidget* container, bool& visibleBeforeRotation,
                                const char* hiddenKey) {
        // The flag is set only for a container that was open in full-screen mode before the
        // rotation. It is used up here, so a later layout goes back to the rules below.
        if (visibleBeforeRotation) {
            visibleBeforeRotation = false;
            showContainerView(container, true);
            return;
        }
        // In full-screen mode the stored choice does not count, and the container keeps its
        // present state. Otherwise the user's stored choice decides.
        const bool hide = isFullscreen_ ? container->isHidden()
                                        : defaults_.boolForKey(QString::fromLatin1(hiddenKey));
        if (hide) {
            // The arrow appears directly, without its slide, so the hide call is told not to bring
            // one. That call also puts the container at its hidden frame, ready to slide in later.
            arrowButtonForContainerView(container)->show();
            hideContainerViewAnimatedShowArrowButton(container, false, false);
        } else {
            showContainerView(container, true);
        }
    };
    restore(sceneContainerView_, sceneVisibleBeforeRotation_, kSceneViewHidden);
    restore(layerContainerView_, layerVisibleBeforeRotation_, kLayerViewHidden);
    layoutDtgAnimated(true);
}

// Puts the container at its open frame without a slide. It neither shows nor hides it, so it can
// also prepare a hidden container.
void NubiglobeViewController::layoutContainerView(QWidget* view, int position) {
    view->setProperty(kTag, position);
    // If this stayed set, isOut would make the next layoutBars send the container off the screen
    // again.
    view->setProperty(kLeaving, false);
    animator_->set(view, kGeometry, containerFrame(position, layoutGeometry()));
}

void NubiglobeViewController::layoutButton(QToolButton* button, int position) {
    animator_->set(button, kGeometry,
                   arrowButtonFrame(finalGeometry(button), position, layoutGeometry()));
    const QString image = arrowButtonImage(position);
    // The last name is remembered on the button, so layouts that keep the position, such as a
    // resize, do not load the file again.
    if (image.isEmpty() || button->property(kImageName).toString() == image) return;
    button->setProperty(kImageName, image);
    const QIcon icon = bundleIcon(image);
    button->setIcon(icon);
    // Without the bundle's image the style's arrow keeps the button in sight.
    static constexpr Qt::ArrowType kArrows[] = {Qt::DownArrow, Qt::RightArrow, Qt::UpArrow,
                                                Qt::LeftArrow};
    // The position is the index: 0 gives the down arrow, 1 right, 2 up and 3 left. It must lie in
    // that range here.
    button->setArrowType(icon.isNull() ? kArrows[position] : Qt::NoArrow);
}

// Opens a container, or moves an open one to its proper frame, and puts its arrow away. A hidden
// container slides in whatever animated says; the flag matters for one that is already shown and
// for the date.
void NubiglobeViewController::showContainerView(QWidget* view, bool animated) {
    const int position = tagOf(view);
    view->setProperty(kLeaving, false);
    if (view->isHidden()) {
        // The order matters. The open frame is set and remembered first, then the unanimated hide
        // derives the hidden frame from it and moves the container there, and only then is it
        // shown and sent back to the remembered frame.
        layoutContainerView(view, position);
        const QRect frame = view->geometry();
        hideContainerViewAnimatedShowArrowButton(view, false, false);
        view->show();
        animator_->animate(view, kGeometry, frame);
    } else if (animated) {
        // This also turns round a container that was on its way out, now that its leaving mark is
        // cleared.
        animator_->animate(view, kGeometry, containerFrame(position, layoutGeometry()));
    } else {
        layoutContainerView(view, position);
    }
    if (QToolButton* arrow = arrowButtonForContainerView(view)) {
        animator_->set(arrow, kGeometry, finalGeometry(arrow));
        arrow->hide();
    }
    // Called once the arrow is hidden, so that the full-screen button can use the room it took.
    layoutFullscreenButton();
    layoutDtgAnimated(animated);
}

void NubiglobeViewController::hideContainerViewAnimatedShowArrowButton(QWidget* view, bool animated,
                                                                       bool showArrowButton) {
    // Derived from the final frame, so a container caught in the middle of a slide still leaves
    // for the right place.
    const QRect hidden = hiddenContainerFrame(finalGeometry(view), tagOf(view), size());
    view->setProperty(kLeaving, animated);
    if (!animated) {
        view->hide();
        animator_->set(view, kGeometry, hidden);
        layoutFullscreenButton();
        layoutDtgAnimated(false);
        return;
    }
    // The container stays shown while it slides. Only at the end is it hidden and its arrow
    // brought in, so the two do not overlap, and the full-screen button is then laid out around
    // what is left.
    animator_->animate(view, kGeometry, hidden, [this, view, showArrowButton] {
        view->setProperty(kLeaving, false);
        view->hide();
        if (showArrowButton) showArrowButtonForContainerView(view);
        layoutFullscreenButton();
    });
}

// layoutButton first gives the arrow its resting frame, which is remembered. The arrow is then
// moved to the slide's start, shown and animated back to rest.
void NubiglobeViewController::showArrowButtonForContainerView(QWidget* view) {
    QToolButton* arrow = arrowButtonForContainerView(view);
    if (!arrow) return;
    const int position = tagOf(view);
    layoutButton(arrow, position);
    const QRect frame = arrow->geometry();
    animator_->set(arrow, kGeometry, arrowButtonSlideInFrame(frame, position));
    arrow->show();
    animator_->animate(arrow, kGeometry, frame);
    layoutFullscreenButton();
    layoutDtgAnimated(true);
}

void NubiglobeViewController::layoutDtgAnimated(bool animated) {
    // Only a phone has its date laid out here, and only while the label is a direct child of this
    // screen.
    if (!traits_->isPhone() || timestamp_->parentWidget() != this) return;
    const int labelHeight = finalGeometry(timestamp_).height();
    std::optional<int> layerTop;
    // A container on its way out is not hidden yet and gives the top of its off-screen frame, so
    // the date already heads for where it will be.
    if (!layerContainerView_->isHidden()) layerTop = finalGeometry(layerContainerView_).top();
    const int y =
        dateLabelY(traits_->isLandscape(), labelHeight, finalGeometry(bottomBar_).top(), layerTop);
    // Starts from the full width less the margins: a 400 wide window gives x 8 and width 384. The
    // shown containers and arrows are passed on to be kept clear.
    const QRect frame =
        dateLabelFrame(QRect(kDateMargin, y, width() - 2 * kDateMargin, labelHeight),
                       shownContainersAndArrows(), kDateMargin);
    if (animated)
        animator_->animate(timestamp_, kGeometry, frame);
    else
        animator_->set(timestamp_, kGeometry, frame);
}

// MARK: rotation

void NubiglobeViewController::willRotateToInterfaceOrientation(int) {
    // Must be read before the loop below hides the containers. Outside full-screen mode both flags
    // are false, and layoutScreenItems goes by the stored choices instead.
    sceneVisibleBeforeRotation_ = !sceneContainerView_->isHidden() && isFullscreen_;
    layerVisibleBeforeRotation_ = !layerContainerView_->isHidden() && isFullscreen_;
    for (QWidget* container : {sceneContainerView_, layerContainerView_}) {
        hideContainerViewAnimatedShowArrowButton(container, false, false);
        QToolButton* arrow = arrowButtonForContainerView(container);
        // The arrow is set to the end of its slide before it is hidden, so that it does not stay
        // at a halfway frame.
        animator_->set(arrow, kGeometry, finalGeometry(arrow));
        arrow->hide();
    }
    presenter_->dismiss();
    layoutDtgAnimated(false);
}

void NubiglobeViewController::didRotateFromInterfaceOrientation(int) { layoutScreenItems(); }

// MARK: panel buttons and callbacks

void NubiglobeViewController::btnOpenSceneWasPressed() {
    showContainerView(sceneContainerView_, true);
    btnShowSceneView_->hide();
    // Choices made in full-screen mode are not stored here, so the choices made outside it survive
    // until the mode ends.
    if (!isFullscreen_) defaults_.setBool(false, QString::fromLatin1(kSceneViewHidden));
}

void NubiglobeViewController::btnOpenLayerWasPressed() {
    showContainerView(layerContainerView_, true);
    layoutDtgAnimated(true);
    btnShowLayerView_->hide();
    if (!isFullscreen_) defaults_.setBool(false, QString::fromLatin1(kLayerViewHidden));
}

void NubiglobeViewController::sceneViewControllerShouldHide(ScenePanel&) {
    hideContainerViewAnimated(sceneContainerView_, true);
    if (!isFullscreen_) defaults_.setBool(true, QString::fromLatin1(kSceneViewHidden));
}

void NubiglobeViewController::settingsBarViewControllerShouldHide(SettingsBarPanel&) {
    // The settings bar shares the scene container with the scene panel, so closing either closes
    // both and stores the same key.
    hideContainerViewAnimated(sceneContainerView_, true);
    if (!isFullscreen_) defaults_.setBool(true, QString::fromLatin1(kSceneViewHidden));
}

void NubiglobeViewController::layerViewControllerShouldHide(LayerPanel&) {
    hideContainerViewAnimated(layerContainerView_, true);
    layoutDtgAnimated(true);
    // The options of a layer point at a panel that is going.
    if (presenter_->popover() && layerSettingsType(presenter_->presentedViewController()))
        presenter_->dismiss();
    if (!isFullscreen_) defaults_.setBool(true, QString::fromLatin1(kLayerViewHidden));
}

// MARK: full-screen mode

void NubiglobeViewController::btnFullscreenWasPressed() {
    presenter_->dismiss();
    const QSize oldSize = mapView_->size();
    MapViewController& map = mapViewController();
    const int h = height();
    if (!isFullscreen_) {
        isFullscreen_ = true;
        // From here updateBorderHeights does nothing, so a resize cannot undo the zero heights set
        // below. The hold ends when the bars have slid back.
        bordersHeld_ = true;
        hudBarShown_ = false;
        setOpacity(fullscreenButton_, 1.0);
        fullscreenButton_->show();
        QRect top = finalGeometry(topBar_), bottom = finalGeometry(bottomBar_);
        top.moveTop(-top.height());
        bottom.moveTop(h);
        animator_->animate(topBar_, kGeometry, top);
        animateOpacity(bottomBar_, 0.0);
        // One callback hides both bars, at the end of the bottom bar's slide.
        animator_->animate(bottomBar_, kGeometry, bottom, [this] {
            topBar_->hide();
            bottomBar_->hide();
        });
        // The containers are closed without touching the stored choices, which are needed when
        // full-screen mode ends.
        hideContainerViewAnimated(sceneContainerView_, true);
        hideContainerViewAnimated(layerContainerView_, true);
        layoutDtgAnimated(true);
        setGlobeBorderHeights(0.0f, 0.0f);
    } else {
        isFullscreen_ = false;
        hudBarShown_ = false;
        // The bars were hidden after sliding out and must be shown again before they can be seen
        // sliding in.
        topBar_->show();
        bottomBar_->show();
        QRect top = finalGeometry(topBar_), bottom = finalGeometry(bottomBar_);
        top.moveTop(0);
        bottom.moveTop(h - bottom.height());
        animator_->animate(topBar_, kGeometry, top);
        animateOpacity(bottomBar_, 1.0);
        // The head-up bar may have left the background at 0.7 opacity.
        animator_->animate(bottomBar_, kBackgroundAlpha, 1.0);
        // The way out stays in sight, and the globe keeps its zero border heights, until the
        // bottom bar has arrived.
        animator_->animate(bottomBar_, kGeometry, bottom, [this] {
            fullscreenButton_->hide();
            bordersHeld_ = false;
            updateBorderHeights();
        });
        const auto restore = [this](QWidget* container, const char* hiddenKey) {
            const QString key = QString::fromLatin1(hiddenKey);
            // A container stays closed only if it was stored as hidden and is hidden now. One the
            // user opened during full-screen mode stays open, and the stored choice is changed to
            // match.
            if (defaults_.boolForKey(key) && container->isHidden()) {
                hideContainerViewAnimated(container, true);
            } else {
                defaults_.setBool(false, key);
                showContainerView(container, true);
            }
        };
        restore(sceneContainerView_, kSceneViewHidden);
        restore(layerContainerView_, kLayerViewHidden);
        layoutDtgAnimated(true);
    }
    // On the way in the border heights are already 0 at this point; on the way out they change
    // later, in the bottom bar's callback.
    const QSize newSize = mapView_->size();
    map.reloadViewForNewSize(float(newSize.width()), float(newSize.height()),
                             float(oldSize.width()), float(oldSize.height()));
}

void NubiglobeViewController::toggleHUDBar() {
    if (!isFullscreen_) return;
    QRect bottom = finalGeometry(bottomBar_);
    if (!hudBarShown_) {
        // In, over the globe, which keeps the whole window.
        hudBarShown_ = true;
        bottomBar_->show();
        bottom.moveTop(height() - bottom.height());
        animateOpacity(bottomBar_, 1.0);
        animator_->animate(bottomBar_, kBackgroundAlpha, kHudBackgroundAlpha);
        // Once faded out and hidden, the button gets its full opacity back, so that a later plain
        // show() does not bring up an invisible button.
        animateOpacity(fullscreenButton_, 0.0, [this] {
            fullscreenButton_->hide();
            setOpacity(fullscreenButton_, 1.0);
        });
        animator_->animate(bottomBar_, kGeometry, bottom);
    } else {
        hudBarShown_ = false;
        // Made transparent before it is shown, or it would flash at full opacity before fading in.
        setOpacity(fullscreenButton_, 0.0);
        fullscreenButton_->show();
        bottom.moveTop(height());
        animator_->animate(bottomBar_, kBackgroundAlpha, 1.0);
        animateOpacity(bottomBar_, 1.0);
        animateOpacity(fullscreenButton_, 1.0);
        // Hidden only after the slide, or the bar would vanish at once instead of moving out.
        animator_->animate(bottomBar_, kGeometry, bottom, [this] { bottomBar_->hide(); });
    }
    // The bar's final frame has changed, and the containers' frames depend on it through
    // layoutGeometry, so this has to follow the bar's animation calls. In portrait it is the layer
    // container, or its arrow if that is closed, that is moved.
    if (traits_->isLandscape()) {
        layoutContainerView(sceneContainerView_, tagOf(sceneContainerView_));
        layoutContainerView(layerContainerView_, tagOf(layerContainerView_));
    } else if (layerContainerView_->isHidden()) {
        showArrowButtonForContainerView(layerContainerView_);
    } else {
        showContainerView(layerContainerView_, true);
    }
    layoutDtgAnimated(true);
}

// MARK: mini picker

void NubiglobeViewController::btnDataPickerWasPressed() {
    GlobeMiniPicker* picker = mapViewController().pickers().pickerController();
    if (!picker) return;
    // Taken as a QRectF to keep halves: a width of 401 gives 200.5, where QRect would give 200.
    const QPointF centre = QRectF(mapView_->rect()).center();
    // The picker goes out only if it is both visible and on screen. One that is visible but has
    // moved out of view is brought back to the centre instead.
    const bool in = !(picker->isPickerVisible() && picker->isPickerOnScreen());
    if (!in) {
        picker->popOut();
    } else {
        if (!picker->isPickerVisible()) picker->showInView(mapView_);
        picker->setPosition(centre);
        picker->popIn();
    }
    // The tool bar's picker item shows whether the picker is in. Told rather than read: a
    // picker fading out still counts as visible until it is gone.
    if (SettingsBarPanel* bar = settingsBar()) bar->setPickerItemSelected(in);
}

}  // namespace app
