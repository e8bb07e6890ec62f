/*
 * Builds the quick settings panel and ties its controls to the model. The constructor makes the
 * controls, puts them in rows, sets the ranges and connects the signals; viewDidLoad then lays out
 * the panel and shows the stored values without reporting them as changes. From then on a
 * control's signal runs its action, which writes to the model and, for Apple TV, also tells the
 * delegate. The ways to "More" come together in pressedMoreButton, and leaving the panel is the
 * delegate's work.
 */
#include "screens/quicksettings/QuickSettingsViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/presentation/LightOnDark.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "screens/quicksettings/QuickSettingsControls.h"

namespace screens {

namespace {

constexpr int kSliderWidth = 150;
// Used for the bar's fixed height and again in preferredContentSize, which must agree.
constexpr int kQuickToolbarHeight = 44;
// The window's tint: the switches' colour when on.
const QColor kTint(0, 122, 255);
// Behind the rows on a phone; a tablet's popover chrome shows through instead.
const QColor kPhoneBackground(20, 20, 20);

// The captions (localisation keys).
constexpr char kCountryBorders[] = "Country Borders";
constexpr char kBenchmark[] = "Benchmark";
constexpr char kFavorites[] = "Favorites";
constexpr char kCombineLayers[] = "Combine Layers";
// The number filled in is hours per second, one more than the stored speed; a translation has to
// keep the placeholder.
constexpr char kPlaybackSpeedFormat[] = "Playback Speed %d h/s";
constexpr char kCityLights[] = "City Lights";
constexpr char kAmbientLight[] = "Ambient Light";
constexpr char kAppleTV[] = "Apple TV";
constexpr char kMore[] = "More";

}  // namespace

// Without strings a caption is its own key, and without defaults the standard user defaults are
// used. The model keeps a reference, so defaults passed in must outlive this controller. table_ is
// the parent given to the controls, so it has to be initialised before them, which in C++ follows
// the order of declaration in the class.
QuickSettingsViewController::QuickSettingsViewController(Environment environment, QWidget* parent)
    : app::ViewController(parent),
      strings_(environment.strings ? std::move(environment.strings)
                                   : [](const QString& key) { return key; }),
      isPhone_(environment.isPhone),
      model_(environment.defaults ? *environment.defaults
                                  : platform::UserDefaults::standardUserDefaults()),
      table_(new QWidget(this)),
      stateBorderLabel_(new QLabel(table_)),
      stateBorderAlphaSlider_(new FloatSlider(table_)),
      benchmarkLabel_(new QLabel(table_)),
      benchmarkSwitch_(new ToggleSwitch(table_)),
      favoritesLabel_(new QLabel(table_)),
      favouritesSwitch_(new ToggleSwitch(table_)),
      combineLayersLabel_(new QLabel(table_)),
      combineLayersSwitch_(new ToggleSwitch(table_)),
      playbackSpeedLabel_(new QLabel(table_)),
      playbackSpeedSlider_(new FloatSlider(table_)),
      cityLightIntensityLabel_(new QLabel(table_)),
      cityLightIntensitySlider_(new FloatSlider(table_)),
      ambientIntensityLabel_(new QLabel(table_)),
      ambientIntensitySlider_(new FloatSlider(table_)),
      appleTVLabel_(new QLabel(table_)),
      appleTVSwitch_(new ToggleSwitch(table_)),
      moreLabel_(new QLabel(table_)),
      moreButton_(new QToolButton(table_)) {
    // Needed before the first addRow, which reaches this layout through table_->layout().
    auto* rows = new QVBoxLayout(table_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    addRow(stateBorderLabel_, stateBorderAlphaSlider_);
    addRow(benchmarkLabel_, benchmarkSwitch_);
    addRow(favoritesLabel_, favouritesSwitch_);
    addRow(combineLayersLabel_, combineLayersSwitch_);
    addRow(playbackSpeedLabel_, playbackSpeedSlider_);
    addRow(cityLightIntensityLabel_, cityLightIntensitySlider_);
    addRow(ambientIntensityLabel_, ambientIntensitySlider_);
    addRow(appleTVLabel_, appleTVSwitch_);
    // On a tablet "More" is the last row; on a phone it moves to the tool bar.
    if (!isPhone_) moreRow_ = addRow(moreLabel_, moreButton_);
    // The caption is part of the way on, as a table row's text is.
    for (QWidget* way : {static_cast<QWidget*>(moreLabel_), moreRow_}) {
        // On a phone there is no "More" row, so moreRow_ is null here.
        if (!way) continue;
        way->setCursor(Qt::PointingHandCursor);
        // Neither a label nor a plain widget has a clicked signal, so eventFilter picks up their
        // mouse releases.
        way->installEventFilter(this);
    }

    // The ranges come before viewDidLoad sets the values, because FloatSlider clamps to the range
    // it has: a stored speed of 5 would become 1 in the initial range of 0 to 1.
    stateBorderAlphaSlider_->setRange(0.0f, QuickSettingsModel::kStateBorderAlphaMax);
    playbackSpeedSlider_->setRange(0.0f, float(QuickSettingsModel::kPlaybackSpeedMax));
    cityLightIntensitySlider_->setRange(0.0f, QuickSettingsModel::kUrbanLightIntensityMax);
    ambientIntensitySlider_->setRange(0.0f, QuickSettingsModel::kAmbientLightIntensityMax);
    moreButton_->setText(QStringLiteral("›"));
    moreButton_->setAutoRaise(true);
    QFont chevron = moreButton_->font();
    chevron.setPointSizeF(chevron.pointSizeF() * 1.6);
    chevron.setBold(true);
    moreButton_->setFont(chevron);

    // Each action gets its control as the sender.
    auto forward = [this](auto* control, auto signal,
                          void (QuickSettingsViewController::*action)(QObject*)) {
        // With this object as the context, the connection ends when either the control or the
        // controller is destroyed.
        connect(control, signal, this, [this, control, action] { (this->*action)(control); });
    };
    using Self = QuickSettingsViewController;
    forward(stateBorderAlphaSlider_, &FloatSlider::valueChangedByUser,
            &Self::stateBorderAlphaChanged);
    forward(cityLightIntensitySlider_, &FloatSlider::valueChangedByUser,
            &Self::cityLightIntensityChanged);
    forward(ambientIntensitySlider_, &FloatSlider::valueChangedByUser,
            &Self::ambientLightIntensityChanged);
    forward(playbackSpeedSlider_, &FloatSlider::valueChangedByUser, &Self::playbackSpeedChanged);
    // toggled also fires when code changes the state, unlike valueChangedByUser, so viewDidLoad
    // has to silence the switches while it sets them.
    forward(benchmarkSwitch_, &QAbstractButton::toggled, &Self::benchmarkEnabledChanged);
    forward(favouritesSwitch_, &QAbstractButton::toggled, &Self::favouritesEnabledChanged);
    forward(combineLayersSwitch_, &QAbstractButton::toggled, &Self::combineLayersChanged);
    forward(appleTVSwitch_, &QAbstractButton::toggled, &Self::appleTVChanged);
    forward(moreButton_, &QAbstractButton::clicked, &Self::pressedMoreButton);

    // Comes last, as it needs the rows, the ranges and moreRow_. A call from a constructor
    // resolves to this class's version, so an override in a subclass would not run here.
    viewDidLoad();
}

// Moves the caption and the control from table_ into a new row of fixed height and counts the row
// for preferredContentSize. The row is returned so that the caller can make it clickable.
QWidget* QuickSettingsViewController::addRow(QLabel* caption, QWidget* control) {
    auto* row = new QWidget(table_);
    row->setFixedHeight(kRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 0, 12, 0);
    caption->setParent(row);
    control->setParent(row);
    // The stretch gives the caption the spare width and pushes the control to the right end.
    line->addWidget(caption, 1);
    // Sliders get one common width so that their tracks line up; other controls keep the size they
    // ask for.
    if (qobject_cast<FloatSlider*>(control)) control->setFixedWidth(kSliderWidth);
    line->addWidget(control, 0, Qt::AlignVCenter);
    table_->layout()->addWidget(row);
    ++rows_;
    return row;
}

// A tablet counts nine rows, "More" among them; a phone counts eight and adds the 44 of its tool
// bar.
QSize QuickSettingsViewController::preferredContentSize() const {
    return {kWidth, rows_ * kRowHeight + (toolbar_ ? kQuickToolbarHeight : 0)};
}

// Meant to run once: it installs the controller's layout and, on a phone, creates the tool bar,
// and a widget takes just one layout. The table comes first, then the stretch, then the bar, which
// keeps the bar at the bottom when the panel is higher than its content.
void QuickSettingsViewController::viewDidLoad() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(table_);
    // Nothing follows the last row.
    column->addStretch(1);

    QPalette palette = app::lightOnDarkPalette(this->palette());
    if (isPhone_) {
        // The tool bar: a flexible space, the "More" caption and its button.
        toolbar_ = new QWidget(this);
        toolbar_->setFixedHeight(kQuickToolbarHeight);
        toolbar_->setAutoFillBackground(true);
        // A copy, so that the black window colour stays with the bar while the panel gets its own
        // below.
        QPalette black = palette;
        black.setColor(QPalette::Window, Qt::black);
        toolbar_->setPalette(black);
        auto* items = new QHBoxLayout(toolbar_);
        items->setContentsMargins(12, 0, 12, 0);
        items->addStretch(1);
        // On a phone the caption and the button were never put in a row and still belong to
        // table_. The caption's event filter stays with it through the move.
        moreLabel_->setParent(toolbar_);
        moreButton_->setParent(toolbar_);
        items->addWidget(moreLabel_);
        items->addWidget(moreButton_);
        column->addWidget(toolbar_);
        palette.setColor(QPalette::Window, kPhoneBackground);
        // Without this Qt would not paint the palette's window colour behind the rows.
        setAutoFillBackground(true);
    } else {
        // The popover's chrome shows through.
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
    }
    setPalette(palette);

    // A value shown is not a change.
    auto showOn = [](ToggleSwitch* control, bool on) {
        // An unblocked toggled would write the value just read back to the defaults and, for Apple
        // TV, call the delegate as if the user had switched it. The block ends with the call, so
        // later clicks get through.
        const QSignalBlocker quiet(control);
        control->setChecked(on);
    };
    // Read once, so the controls below show one set of values.
    const QuickSettingsModel::Values values = model_.load();
    stateBorderLabel_->setText(strings_(QString::fromLatin1(kCountryBorders)));
    // The sliders need no blocker, because FloatSlider::setValue does not emit valueChangedByUser.
    stateBorderAlphaSlider_->setValue(values.stateBorderAlpha);
    benchmarkLabel_->setText(strings_(QString::fromLatin1(kBenchmark)));
    showOn(benchmarkSwitch_, values.benchmarkEnabled);
    favoritesLabel_->setText(strings_(QString::fromLatin1(kFavorites)));
    showOn(favouritesSwitch_, values.favouritesEnabled);
    combineLayersLabel_->setText(strings_(QString::fromLatin1(kCombineLayers)));
    showOn(combineLayersSwitch_, values.combineLayers);
    playbackSpeedSlider_->setValue(float(values.playbackSpeed));
    // The slider stays silent when set from code, so the caption is written here too: a stored
    // speed of 3 reads as 4 hours per second.
    updatePlaybackSpeedLabelWithHoursPerSecond(
        QuickSettingsModel::hoursPerSecond(values.playbackSpeed));
    cityLightIntensityLabel_->setText(strings_(QString::fromLatin1(kCityLights)));
    cityLightIntensitySlider_->setValue(values.urbanLightIntensity);
    // The ambient light opens where the globe has it, with a caption of its own.
    ambientIntensityLabel_->setText(strings_(QString::fromLatin1(kAmbientLight)));
    ambientIntensitySlider_->setValue(values.ambientLightIntensity);
    appleTVLabel_->setText(strings_(QString::fromLatin1(kAppleTV)));
    showOn(appleTVSwitch_, values.appleTV);
    moreLabel_->setText(strings_(QString::fromLatin1(kMore)));

    for (ToggleSwitch* s :
         {benchmarkSwitch_, favouritesSwitch_, combineLayersSwitch_, appleTVSwitch_})
        s->setOnTintColor(kTint);
}

// Makes a left click on the "More" caption or its row act like the button. The button is not
// watched, since its own clicked signal leads to the same action.
bool QuickSettingsViewController::eventFilter(QObject* watched, QEvent* event) {
    // The row is tested for null first because a phone has none.
    if ((watched == moreLabel_ || (moreRow_ && watched == moreRow_)) &&
        event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // The position is relative to the watched widget, so a press that is dragged outside
        // before the release does not count.
        if (release->button() == Qt::LeftButton &&
            widget->rect().contains(release->position().toPoint())) {
            pressedMoreButton(moreButton_);
            // Consumes the release, so the widget's own handler does not see it after the panel
            // has been asked to close.
            return true;
        }
    }
    return app::ViewController::eventFilter(watched, event);
}

// The caption is translated before the number goes in, so the key looked up is the pattern itself
// and not one text for each speed.
void QuickSettingsViewController::updatePlaybackSpeedLabelWithHoursPerSecond(int hours) {
    playbackSpeedLabel_->setText(platform::Localization::format(
        strings_(QString::fromLatin1(kPlaybackSpeedFormat)), {hours}));
}

// MARK: actions

void QuickSettingsViewController::stateBorderAlphaChanged(QObject*) {
    // The value comes from the slider member and not from the sender, so the action works whatever
    // object is passed. A drag writes at each step.
    model_.setStateBorderAlpha(stateBorderAlphaSlider_->value());
}

void QuickSettingsViewController::cityLightIntensityChanged(QObject*) {
    // Called city light in the panel and urban light in the model; both mean the one stored
    // setting.
    model_.setUrbanLightIntensity(cityLightIntensitySlider_->value());
}

void QuickSettingsViewController::ambientLightIntensityChanged(QObject*) {
    model_.setAmbientLightIntensity(ambientIntensitySlider_->value());
}

void QuickSettingsViewController::benchmarkEnabledChanged(QObject* sender) {
    // The switch actions that read their sender do nothing when it is null or of another class.
    if (auto* s = qobject_cast<ToggleSwitch*>(sender)) model_.setBenchmarkEnabled(s->isChecked());
}

void QuickSettingsViewController::favouritesEnabledChanged(QObject* sender) {
    if (auto* s = qobject_cast<ToggleSwitch*>(sender)) model_.setFavouritesEnabled(s->isChecked());
}

void QuickSettingsViewController::combineLayersChanged(QObject* sender) {
    if (auto* s = qobject_cast<ToggleSwitch*>(sender)) model_.setCombineLayers(s->isChecked());
}

// From a stored 2, a drag to 2.3 changes neither store nor caption; at 2.5 the model stores 3 and
// the caption goes to 4 hours per second.
void QuickSettingsViewController::playbackSpeedChanged(QObject*) {
    // The knob stays where the finger left it; only the stored whole number moves.
    if (const auto speed = model_.playbackSpeedChanged(playbackSpeedSlider_->value()))
        updatePlaybackSpeedLabelWithHoursPerSecond(QuickSettingsModel::hoursPerSecond(*speed));
}

// Stored before the delegate is told, so a delegate that reads the setting finds the new value.
void QuickSettingsViewController::appleTVChanged(QObject*) {
    const bool enabled = appleTVSwitch_->isChecked();
    model_.setAppleTV(enabled);
    if (delegate_) delegate_->appleTVEnabledChanged(enabled);
}

// The delegate is handed this controller and does both steps, closing the panel and opening the
// settings. Without a delegate nothing happens.
void QuickSettingsViewController::pressedMoreButton(QObject*) {
    if (delegate_) delegate_->dismissQuickSettingsAndOpenSettingsRoot(*this);
}

// Closes the panel without opening anything else; the settings need no saving here, as each change
// was written when it was made.
void QuickSettingsViewController::dismiss(QObject*) {
    if (delegate_) delegate_->dismissQuickSettings(*this);
}

// The index is ignored, since "More" is the one row that leads on, and the null sender is harmless
// because pressedMoreButton does not use it.
void QuickSettingsViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(int) {
    pressedMoreButton(nullptr);
}

}  // namespace screens
