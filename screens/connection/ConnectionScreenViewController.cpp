/*
 * Turns status numbers into a fading, self-painted screen. setConnectionStatus asks the model what
 * changes, applies the text and spinner, and starts one animation group that drives viewAlpha and
 * statusAlpha; their setters request repaints, and paintEvent draws from the stored state. The end
 * of a fade to 0 hides the widget. The background takes a separate path: orientation picks an
 * image, and a scaled copy is made at the next paint and dropped when the image or the size
 * changes.
 */
#include "screens/connection/ConnectionScreenViewController.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <cmath>

#include "platform/Paths.h"

namespace screens {
namespace {

constexpr int kFadeMs = 500;
constexpr double kStatusFontSize = 17;
// The status text is clipped to a rectangle of this height, so a longer or larger text needs more.
constexpr double kStatusLineHeight = 48;

// `image` scaled to cover `size`, cut to it about its centre.
QPixmap coverImage(const QImage& image, QSize size, qreal devicePixelRatio) {
    const QSize pixels = size * devicePixelRatio;
    // The null pixmap returned here makes paintEvent fill the screen with black instead.
    if (image.isNull() || pixels.isEmpty()) return {};
    // Expanding makes both sides at least as large as asked: a 1024 x 768 image for 100 x 100
    // pixels becomes 133 x 100, and the copy below drops 16 columns on the left and 17 on the
    // right.
    QImage scaled = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    scaled = scaled.copy((scaled.width() - pixels.width()) / 2,
                         (scaled.height() - pixels.height()) / 2, pixels.width(), pixels.height());
    QPixmap pixmap = QPixmap::fromImage(std::move(scaled));
    // Without the ratio the pixmap would be drawn one point per pixel, too large on a high-density
    // display.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace

// The two property animations have fade_ as their parent, which adds them to the group, so fade_
// must be initialised before them. The signals are connected before viewDidLoad because that call
// already starts the spinner and the first fade.
ConnectionScreenViewController::ConnectionScreenViewController(Environment environment,
                                                               QWidget* parent)
    : app::ViewController(parent),
      strings_(std::move(environment.strings)),
      images_(environment.images ? std::move(environment.images) : bundleImages()),
      resourceDirectory_(environment.resourceDirectory.isEmpty()
                             ? QString::fromStdString(platform::paths::resourcesDirectory())
                             : environment.resourceDirectory),
      device_(environment.device),
      orientation_(environment.interfaceOrientation),
      fade_(new QParallelAnimationGroup(this)),
      viewFade_(new QPropertyAnimation(this, "viewAlpha", fade_)),
      statusFade_(new QPropertyAnimation(this, "statusAlpha", fade_)) {
    viewFade_->setDuration(kFadeMs);
    statusFade_->setDuration(kFadeMs);
    // Only a fade that runs to its end hides the screen: one that a newer status cut short
    // must not hide what that status shows.
    connect(fade_, &QAbstractAnimation::finished, this, [this] {
        if (fadeTarget_ <= 0) hide();
    });
    connect(&spinner_, &ActivityIndicator::needsDisplay, this, [this] { update(spinnerRect()); });
    viewDidLoad();
}

ConnectionScreenViewController::~ConnectionScreenViewController() = default;

QAbstractAnimation* ConnectionScreenViewController::fadeAnimation() const { return fade_; }

void ConnectionScreenViewController::viewDidLoad() {
    // viewAlpha_ stays 1, so the launch image is there from the first paint and only the status
    // line and spinner fade in.
    statusAlpha_ = 0;
    updateBackgroundImageByOrientation(orientation_);
    setConnectionStatus(kConnectionConnecting);
}

void ConnectionScreenViewController::viewDidAppear() {
    updateBackgroundImageByOrientation(orientation_);
    // Does nothing while the status is still connecting; after any other status it brings the
    // screen back.
    if (device_.isTablet) setConnectionStatus(kConnectionConnecting);
}

void ConnectionScreenViewController::willRotateToInterfaceOrientation(int orientation,
                                                                      double /*duration*/) {
    const int from = orientation_;
    orientation_ = orientation;
    // A turn from 1 to 2 keeps the image, one from 2 to 3 loads the other. orientation_ is stored
    // either way, for the next comparison and for viewDidAppear.
    if (rotationChangesLaunchImage(from, orientation))
        updateBackgroundImageByOrientation(orientation);
}

void ConnectionScreenViewController::updateBackgroundImageByOrientation(int orientation) {
    backgroundImage_ =
        loadLaunchImage(launchImageSource(device_, orientation), resourceDirectory_, images_);
    scaledBackground_ = QPixmap();
    update();
}

void ConnectionScreenViewController::setConnectionStatus(int status) {
    const std::optional<ConnectionStatusChange> change = model_.setConnectionStatus(status);
    if (!change) return;
    if (change->statusLineKey) statusText_ = localized(*change->statusLineKey);
    if (change->spinner == SpinnerChange::Start) spinner_.startAnimating();
    if (change->spinner == SpinnerChange::Stop) spinner_.stopAnimating();
    // Made visible within its parent; a screen not yet placed shows when it is placed (a
    // widget without a parent would open a window of its own).
    if (parentWidget()) show();

    // start() has no effect on a running animation, so the old fade must be stopped first. The new
    // one begins at the current alphas: a fade-out interrupted at 0.4 goes from 0.4 back to 1
    // without a jump.
    fade_->stop();
    fadeTarget_ = change->targetAlpha;
    viewFade_->setStartValue(viewAlpha_);
    viewFade_->setEndValue(fadeTarget_);
    statusFade_->setStartValue(statusAlpha_);
    statusFade_->setEndValue(fadeTarget_);
    fade_->start();
    update();
}

void ConnectionScreenViewController::setViewAlpha(qreal alpha) {
    viewAlpha_ = alpha;
    update();
}

void ConnectionScreenViewController::setStatusAlpha(qreal alpha) {
    statusAlpha_ = alpha;
    // The background does not depend on this alpha, so only the area of the spinner and text is
    // repainted.
    update(spinnerRect().united(statusLineRect().toAlignedRect()));
}

QString ConnectionScreenViewController::localized(const QString& key) const {
    return strings_ ? strings_(key) : key;
}

QPointF ConnectionScreenViewController::spinnerCentre() const {
    // At a height of 568 the centre is at y = 426 and the status line starts at 426 + 18.5 + 8 =
    // 452.5.
    return {width() / 2.0, std::round(height() * 0.75)};
}

QRect ConnectionScreenViewController::spinnerRect() const {
    // Two points beyond the spokes' reach leave room for their smoothed edges when only this area
    // is repainted.
    const double half = ActivityIndicator::kSize / 2 + 2;
    return QRectF(spinnerCentre() - QPointF(half, half), QSizeF(2 * half, 2 * half))
        .toAlignedRect();
}

QRectF ConnectionScreenViewController::statusLineRect() const {
    return {0, spinnerCentre().y() + ActivityIndicator::kSize / 2 + 8, double(width()),
            kStatusLineHeight};
}

void ConnectionScreenViewController::paintEvent(QPaintEvent*) {
    if (viewAlpha_ <= 0) return;
    QPainter painter(this);
    painter.setOpacity(viewAlpha_);
    if (scaledBackground_.isNull() && !backgroundImage_.isNull())
        scaledBackground_ = coverImage(backgroundImage_, size(), devicePixelRatioF());
    if (scaledBackground_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawPixmap(0, 0, scaledBackground_);

    // The product makes the text fade faster than the image when both alphas fall together: at 0.5
    // each it is drawn at 0.25.
    const double contentAlpha = viewAlpha_ * statusAlpha_;
    if (contentAlpha <= 0) return;
    painter.setOpacity(contentAlpha);
    spinner_.paint(painter, spinnerCentre());
    QFont font = this->font();
    font.setPixelSize(int(kStatusFontSize));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(statusLineRect(), Qt::AlignHCenter | Qt::AlignTop, statusText_);
}

void ConnectionScreenViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scaledBackground_ = QPixmap();
}

void ConnectionScreenViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The spinner starts out as not shown, so it would never tick without this call; hideEvent
    // stops it again.
    spinner_.setShown(true);
}

void ConnectionScreenViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    spinner_.setShown(false);
}

}  // namespace screens
