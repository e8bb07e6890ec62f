/*
 * Draws the wind arrow from stacked child widgets and keeps them in step with the values it is
 * given. The speed setters store the text, derive its number and fit the label; setDirection()
 * then writes the direction label from that number, turns the pointer through rotate() and ends in
 * refreshArrow(), which settles what is visible. Subviews made here are also listed in made_ with
 * a placement, and resizeEvent() walks that list to lay them out again. At most one swing runs,
 * since rotate() stops the previous one before starting the next.
 */
#include "screens/windarrow/HVWindpfeil.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <cmath>

#include "app/strings/LocalizedStrings.h"
#include "model/DataStore.h"
#include "model/HVWeatherSymbols.h"
#include "model/PluviMapping.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/windarrow/WindArrowRules.h"

namespace screens {

namespace {

// The swing of an animated turn: out past the direction, a slow oscillation about it, then
// settling on it.
constexpr int kSwingOutMs = 250;
// One leg goes from one side to the other. Eleven legs take 22 s, so a whole animated turn lasts
// 250 + 22000 + 1000 ms, which is 23.25 s.
constexpr int kSwingLegMs = 2000;
// The count is odd: the first leg leaves from the high side, so the last one ends on the low side,
// where the settling takes over.
constexpr double kSwingLegs = 11;  // 5.5 back-and-forth repetitions
constexpr int kSettleMs = 1000;
constexpr double kSwingDegrees = 5;

// The fitting starts at these sizes and only shrinks from them.
constexpr int kMadeLabelViewPoints = 17;
constexpr int kMadeSpeedLabelPoints = 16;

// The share of the plate's side that text inside its rim may take, clear of the rim's ticks.
constexpr double kPlateTextWidth = 0.6;

// Bold text shrunk until it fits `width` (the label's own by default), as a label that adjusts
// its font size.
void fitBoldText(QLabel* label, int points, int width = -1) {
    if (width < 0) width = label->width();
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(fittedBoldPoints(label->text(), font, points, width));
    label->setFont(font);
}

void styleWhiteBold(QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

}  // namespace

HVWindpfeil::HVWindpfeil(QWidget* parent) : HVWindpfeil(Environment{}, Subviews::Made, parent) {}

HVWindpfeil::HVWindpfeil(Environment environment, Subviews subviews, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    // Empty callbacks are filled in here, so the rest of the class calls them without a test. A
    // null `defaults` stays null and is resolved in windUnit() at each read.
    if (!environment_.strings)
        environment_.strings = [](const QString& key) {
            return app::LocalizedStrings::shared().localizedString(key);
        };
    if (!environment_.images)
        environment_.images = [](const QString& name) {
            return model::HVWeatherSymbols::imageForSymbolName(name);
        };
    if (!environment_.screenReaderRunning)
        environment_.screenReaderRunning = &QAccessible::isActive;
    doInit();
    if (subviews == Subviews::Made) {
        // The order of creation is the stacking order: the plate lies at the bottom, the pointer
        // above it and the labels on top.
        windBg_ = makeImageView(kWindLabelSquareImage, Placement::Bounds);
        windPfeil_ = makeImageView(kWindPfeilSquareImage, Placement::Bounds);
        windSpeedLabel_ = makeLabel(Placement::Bounds);
        windSpeedMaxLabel_ = makeLabel(Placement::Bounds);
        styleWhiteBold(windSpeedLabel_);
        styleWhiteBold(windSpeedMaxLabel_);
    }
}

// The swing is stopped while windPfeil_ and swingTarget_, which stopSwing() reads, still exist; as
// a child of the arrow the group would otherwise go only after them, in the base class.
HVWindpfeil::~HVWindpfeil() { stopSwing(); }

void HVWindpfeil::doInit() {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // user interaction off
    if (windSpeedMaxDescLabel_) windSpeedMaxDescLabel_->setText(environment_.strings("Gusts"));
    autoCreateLabels_ = false;
}

// Makes the view a child of the arrow unless it is one already, and passes null through, so
// setters can use it to clear a slot.
template <typename View>
View* HVWindpfeil::adopt(View* view) {
    if (view && view->parentWidget() != this) {
        view->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown again.
        view->show();
    }
    return view;
}

// Swaps the widget in a slot and keeps its depth among the siblings. A null view just removes the
// old one, and setting the same view again does nothing, which keeps it from being deleted as its
// own predecessor.
template <typename View>
void HVWindpfeil::replace(QPointer<View>& slot, View* view) {
    if (view == slot.data()) return;
    // Has to come before the restacking, because stackUnder() works only between children of the
    // same parent.
    adopt(view);
    if (View* old = slot.data()) {
        if (view) {
            // Directly above the old one.
            view->stackUnder(old);
            old->stackUnder(view);
        }
        old->hide();
        old->setParent(nullptr);
        // Deletion waits for the event loop, so a replacement made from one of the old view's own
        // events is possible. Its entry in made_ then turns null and layOutMade() passes over it.
        old->deleteLater();
    }
    slot = view;
}

void HVWindpfeil::setWindPfeil(RotatedImageView* view) { replace(windPfeil_, view); }
void HVWindpfeil::setWindBg(RotatedImageView* view) { replace(windBg_, view); }
void HVWindpfeil::setWindSpeedLabel(QLabel* label) { replace(windSpeedLabel_, label); }
void HVWindpfeil::setWindSpeedMaxLabel(QLabel* label) { replace(windSpeedMaxLabel_, label); }

void HVWindpfeil::setWindSpeedUnitsLabel(QLabel* label) { windSpeedUnitsLabel_ = adopt(label); }
void HVWindpfeil::setWindSpeedMaxUnitsLabel(QLabel* label) {
    windSpeedMaxUnitsLabel_ = adopt(label);
}
void HVWindpfeil::setLabelView(QLabel* label) { labelView_ = adopt(label); }

void HVWindpfeil::setWindSpeedMaxDescLabel(QLabel* label) {
    windSpeedMaxDescLabel_ = adopt(label);
    if (label) label->setText(environment_.strings("Gusts"));
}

void HVWindpfeil::place(QWidget* view, Placement placement) {
    const QRectF bounds = rect();
    QRectF frame = bounds;
    if (placement == Placement::Square) frame = squareFrame(bounds);
    if (placement == Placement::SpeedLabel) frame = madeSpeedLabelFrame(bounds);
    // Rounds outwards to whole pixels: in a 64 by 64 view the speed label's 21.76 wide frame runs
    // from 21.12 to 42.88 and becomes 21 to 43, 22 pixels wide.
    view->setGeometry(frame.toAlignedRect());
}

// Fits a speed label's text to its room. Only a label made here over the whole bounds may break
// its text into two lines; an owner's label or the small made one is just shrunk to its own width.
void HVWindpfeil::fitSpeedText(QLabel* label) {
    // A label over the whole plate keeps its text inside the rim: the speed over its unit where
    // that reads larger than the two on one line.
    int width = label->width();
    bool plate = false;
    for (const auto& [view, placement] : made_)
        if (view == label && placement == Placement::Bounds) {
            // A 64 pixel plate leaves int(38.4) = 38 pixels for the text.
            width = int(squareFrame(rect()).width() * kPlateTextWidth);
            plate = true;
        }
    if (plate) {
        // The label's text may already be broken by an earlier fit, so the choice is made afresh
        // from the unbroken text that showSpeed() keeps as the accessible name. Without it a label
        // that grew wider could not return to one line.
        const QString text =
            label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        label->setText(speedTextForWidth(text, label->font(), kMadeSpeedLabelPoints, width));
    }
    fitBoldText(label, kMadeSpeedLabelPoints, width);
}

// Geometry comes first, since the text fitting measures the labels' new widths. Owner's views are
// not in made_ and keep their geometry, but their text is fitted too.
void HVWindpfeil::layOutMade() {
    for (const auto& [view, placement] : made_)
        if (view) place(view, placement);
    for (QLabel* label : {windSpeedLabel_.data(), windSpeedMaxLabel_.data()})
        if (label && !label->text().isEmpty()) fitSpeedText(label);
    if (labelView_ && !labelView_->text().isEmpty()) fitBoldText(labelView_, kMadeLabelViewPoints);
}

RotatedImageView* HVWindpfeil::makeImageView(const char* imageName, Placement placement) {
    auto* view = new RotatedImageView(this);
    view->setImage(environment_.images(QString::fromLatin1(imageName)));
    place(view, placement);
    made_.emplace_back(view, placement);
    // A child added to a parent that is already on screen stays hidden until it is shown.
    view->show();
    return view;
}

QLabel* HVWindpfeil::makeLabel(Placement placement) {
    auto* label = new QLabel(this);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    place(label, placement);
    made_.emplace_back(label, placement);
    label->show();
    return label;
}

void HVWindpfeil::resizeEvent(QResizeEvent*) { layOutMade(); }

// Fills the empty slots when the labels are created automatically. The slots are guarded pointers,
// so a subview deleted elsewhere counts as missing and is made again.
void HVWindpfeil::makeMissingSubviews() {
    if (!windBg_) {
        windBg_ = makeImageView(kWindLabelSquareImage, Placement::Square);
        windBg_->lower();
    }
    if (!labelView_) {
        labelView_ = makeLabel(Placement::Square);
        styleWhiteBold(labelView_);
        labelView_->setWordWrap(false);
        labelView_->raise();
    }
    if (!windPfeil_) {
        windPfeil_ = makeImageView(kWindPfeilSquareImage, Placement::Square);
        // Raised after the label, so a pointer made here lies on top of it.
        windPfeil_->raise();
    }
}

void HVWindpfeil::makeSpeedLabel() {
    windSpeedLabel_ = makeLabel(Placement::SpeedLabel);
    styleWhiteBold(windSpeedLabel_);
    // The label is filled with the arrow's own background colour, so what lies beneath does not
    // show through the text.
    windSpeedLabel_->setAutoFillBackground(true);
    QPalette palette = windSpeedLabel_->palette();
    palette.setColor(QPalette::Window, this->palette().color(backgroundRole()));
    windSpeedLabel_->setPalette(palette);
}

// Read from the defaults on every call rather than kept, so a changed unit shows with the next
// speed text.
int HVWindpfeil::windUnit() const {
    const platform::UserDefaults& defaults = environment_.defaults
                                                 ? *environment_.defaults
                                                 : platform::UserDefaults::standardUserDefaults();
    return int(defaults.integerForKey(model::defaultskeys::kWind));
}

int HVWindpfeil::showSpeed(const QString& text, QLabel* label, QLabel* unitsLabel) {
    if (label) {
        label->setText(text);
        // Must be set before the fitting, which prefers the accessible name to the text: with the
        // old name still in place, the previous speed would be written back into the label.
        label->setAccessibleName(text);
        fitSpeedText(label);
    }
    if (unitsLabel) unitsLabel->setText(model::PluviMapping::windUnitForUnit(windUnit()));
    // The number comes from the text whether or not there is a label to show it.
    return leadingIntegerValue(text);
}

void HVWindpfeil::setWindSpeed(const QString& text) {
    windSpeed_ = text;
    if (autoCreateLabels_ && !windSpeedLabel_) makeSpeedLabel();
    // Overwrites a number given through setNumSpeed(): "15 km/h" leaves 15, so a caller who wants
    // another number sets it afterwards.
    numSpeed_ = showSpeed(text, windSpeedLabel_, windSpeedUnitsLabel_);
}

void HVWindpfeil::setWindSpeedMax(const QString& text) {
    windSpeedMax_ = text;
    numSpeedMax_ = showSpeed(text, windSpeedMaxLabel_, windSpeedMaxUnitsLabel_);
}

// The label text takes the speed as it stands at this moment and is rewritten only when the
// direction changes, so the speed should be set first. `animated` likewise matters only for a
// changed direction.
void HVWindpfeil::setDirection(double direction, bool animated) {
    if (autoCreateLabels_) makeMissingSubviews();
    // Before the first call direction_ is empty, which compares unequal to every number, so the
    // first direction is applied even when it is 0.
    if (direction_ != direction) {
        direction_ = direction;
        const int speed = numSpeed_ ? wholeDegrees(*numSpeed_) : 0;
        if (labelView_) {
            labelView_->setText(directionLabelText(wholeDegrees(direction), speed));
            fitBoldText(labelView_, kMadeLabelViewPoints);
        }
        rotate(direction, animated);
    }
    // Runs for an unchanged direction too, because the speed text in the pointer's description may
    // have changed.
    refreshArrow();
}

void HVWindpfeil::stopSwing() {
    if (!swing_) return;
    QSequentialAnimationGroup* swing = swing_;
    // Cleared before the group is stopped, so that the finished handler in rotate() no longer
    // takes this swing for the current one.
    swing_ = nullptr;
    // Cut short while swinging out, the pointer goes to the direction at once; later it stays
    // where it is.
    const bool swingingOut = swing->currentAnimation() == swing->animationAt(0);
    swing->stop();
    // The group owns its three animations, so they go with it.
    swing->deleteLater();
    if (swingingOut && windPfeil_) windPfeil_->setAngle(swingTarget_);
}

// Turns the pointer to the whole degrees of the direction, at once or in three phases. For 90 it
// swings out to 95, moves between 95 and 85, then settles from 85 on 90.
void HVWindpfeil::rotate(double direction, bool animated) {
    stopSwing();
    if (!windPfeil_) return;
    const double degrees = wholeDegrees(direction);
    if (!animated) {
        windPfeil_->setAngle(degrees);
        return;
    }
    // Kept for stopSwing(), which sends the pointer there when the swing is cut short in its first
    // phase.
    swingTarget_ = degrees;
    // No start value is set here or for the settling, so each begins at the angle the pointer has
    // when its phase starts.
    auto* out = new QPropertyAnimation(windPfeil_, "angle");
    out->setDuration(kSwingOutMs);
    out->setEndValue(degrees + kSwingDegrees);
    out->setEasingCurve(QEasingCurve::InOutQuad);

    auto* oscillation = new QVariantAnimation;
    oscillation->setStartValue(0.0);
    oscillation->setEndValue(kSwingLegs);
    oscillation->setDuration(int(kSwingLegs * kSwingLegMs));
    // The guarded copy turns null if this pointer is deleted during the swing, and the handler
    // then does nothing.
    QPointer<RotatedImageView> arrow = windPfeil_;
    connect(
        oscillation, &QVariantAnimation::valueChanged, this, [arrow, degrees](const QVariant& v) {
            if (!arrow) return;
            const double legs = std::min(v.toDouble(), kSwingLegs);
            // Splits the running value into a leg number and the progress within it. At the final
            // value 11 the leg is held at 10 with progress 1, the end of the last leg.
            const int leg = std::min(int(legs), int(kSwingLegs) - 1);
            const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(legs - leg);
            // Even legs run from high to low, odd ones back. With direction 90, value 0.5 is
            // halfway down leg 0 and gives 95 - 10 * 0.5 = 90; value 1 gives 85.
            const double towardsLow = leg % 2 == 0 ? eased : 1 - eased;
            arrow->setAngle(degrees + kSwingDegrees - 2 * kSwingDegrees * towardsLow);
        });

    auto* settle = new QPropertyAnimation(windPfeil_, "angle");
    settle->setDuration(kSettleMs);
    settle->setEndValue(degrees);
    settle->setEasingCurve(QEasingCurve::InOutQuad);

    swing_ = new QSequentialAnimationGroup(this);
    swing_->addAnimation(out);
    swing_->addAnimation(oscillation);
    swing_->addAnimation(settle);
    connect(swing_, &QAbstractAnimation::finished, this, [this, swing = swing_] {
        // Only the current swing may clear the member; one that was replaced was already handed to
        // deletion by stopSwing().
        if (swing_ != swing) return;
        swing_ = nullptr;
        swing->deleteLater();
    });
    swing_->start();
}

void HVWindpfeil::refreshArrow() {
    if (windBg_) windBg_->show();
    // Missing and variable winds have no direction to point to.
    if (windPfeil_) windPfeil_->setVisible(direction_ && hasSingleDirection(*direction_));
    if (windSpeedLabel_) windSpeedLabel_->show();
    if (labelView_) labelView_->hide();
    // The description is formatted only while a screen reader runs, as this is reached on every
    // setDirection().
    if (windPfeil_ && environment_.screenReaderRunning()) {
        // The shown speed text itself: numSpeed holds the displayed unit's number, which
        // formatting as knots again would convert a second time.
        const int degrees = direction_ ? wholeDegrees(*direction_) : 0;
        windPfeil_->setAccessibleName(platform::Localization::format(
            environment_.strings(QStringLiteral("Wind:%d degrees %@")), {degrees, windSpeed_}));
    }
}

void HVWindpfeil::doubleTap() {
    // The pointer alone decides for both, so plate and pointer end in the same state. isHidden()
    // reads the widget's own flag, whereas isVisible() would also be false while a parent is not
    // shown. Without a pointer the plate is shown.
    const bool hide = windPfeil_ && !windPfeil_->isHidden();
    if (windPfeil_) windPfeil_->setHidden(hide);
    if (windBg_) windBg_->setHidden(hide);
    platform::NotificationQueue::defaultQueue().enqueueNotification(
        {kHVArrowSettingChanged, this, {}});
}

void HVWindpfeil::mouseDoubleClickEvent(QMouseEvent*) { doubleTap(); }

}  // namespace screens
