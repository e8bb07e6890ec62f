#include "screens/pointpanel/MaxiPickerViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "app/globe/MapViewController.h"
#include "app/presentation/LightOnDark.h"
#include "app/presentation/PopoverGeometry.h"
#include "app/presentation/PopoverHost.h"
#include "app/strings/LocalizedStrings.h"
#include "model/DataStore.h"
#include "model/HVTimeRange.h"
#include "model/LocationResult.h"
#include "model/PluviMapping.h"
#include "platform/UserDefaults.h"
#include "screens/pointpanel/CoordinateTitle.h"
#include "screens/pointpanel/PointPanelPointer.h"
#include "screens/pointpanel/PointWeatherSymbol.h"
#include "screens/windarrow/HVWindpfeil.h"
#include "services/WeatherService.h"
#include "services/WebPages.h"

namespace screens {
namespace {

// The scenes' sizes in points, without the phone's header row.
constexpr QSize kPointSize(300, 150);
constexpr QSize kWebCamSize(280, 210);
constexpr QSize kClimateSize(320, 250);
constexpr int kHeaderHeight = 34;
constexpr int kPanelCloseGlyphSize = 16;
constexpr QSize kPreviewSize(256, 144);
const QColor kPanelBackground(20, 20, 20, 235);

bool isOffGlobe(app::GeoPoint p) { return p.longitude == FLT_MAX || p.latitude == FLT_MAX; }

QLabel* makeLabel(QWidget* parent, int pixelSize, bool bold) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QToolButton* makeButton(QWidget* parent, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return button;
}

// The hours of the store as the panel reads them.
std::vector<HourValues> hourValues(const services::WeatherService::Hours& hours) {
    std::vector<HourValues> values;
    values.reserve(hours.size());
    for (const std::shared_ptr<services::WSHour>& hour : hours) {
        if (!hour || !hour->date.isValid()) continue;
        HourValues v;
        v.date = double(hour->date.toMSecsSinceEpoch()) / 1000.0;
        v.tt = hour->tt.value_or(-9999);
        v.ff = hour->ff.value_or(-9999);
        v.dd = hour->dd.value_or(-9999);
        // A code past the symbols' (a feed's garbage, kept as a number) is no symbol; its cast
        // would be undefined.
        v.symbol = hour->symbol && *hour->symbol > 0 && *hour->symbol <= double(UINT32_MAX)
                       ? std::uint32_t(*hour->symbol)
                       : 0;
        values.push_back(v);
    }
    return values;
}

}  // namespace

MaxiPickerViewController::MaxiPickerViewController(Environment environment, Kind kind,
                                                   QWidget* parent)
    : app::ViewController(parent), env_(std::move(environment)), kind_(kind) {
    if (!env_.strings)
        env_.strings = [](const QString& key) {
            return app::LocalizedStrings::shared().localizedString(key);
        };
    coord_ = {FLT_MAX, FLT_MAX};
    composer_.setUseCache(true);

    // White text, and dark panels under its buttons when they are hovered or pressed.
    QPalette palette = app::lightOnDarkPalette(this->palette());
    palette.setColor(QPalette::Window, kPanelBackground);
    setPalette(palette);
    // A phone's panel lies on the globe (a tablet's popover draws its own background).
    setAutoFillBackground(true);

    header_ = makeLabel(this, 15, true);
    header_->setObjectName(QStringLiteral("header"));
    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setIcon(app::barGlyphIcon(app::BarGlyph::Close, kPanelCloseGlyphSize));
    closeButton_->setToolTip(text("Close"));
    closeButton_->setAutoRaise(true);
    connect(closeButton_, &QToolButton::clicked, this, [this] { dismiss(); });
    symbol_ = new QLabel(this);
    symbol_->setObjectName(QStringLiteral("symbol"));
    symbol_->setAlignment(Qt::AlignCenter);
    ttLabel_ = makeLabel(this, kind == Kind::WebCam ? 14 : 24, kind != Kind::WebCam);
    ttLabel_->setObjectName(QStringLiteral("ttLabel"));

    switch (kind) {
        case Kind::Point:
            buildPointScene();
            break;
        case Kind::WebCam:
            buildWebCamScene();
            break;
        case Kind::Climate:
            buildClimateScene();
            break;
    }

    platform::NotificationCenter& center =
        env_.center ? *env_.center : platform::NotificationCenter::defaultCenter();
    mergeObserver_ =
        center.addObserver(services::kHVPluviContentDidMergeNotification, nullptr,
                           [this](const platform::Notification& n) { updateWeatherData(n); });
}

MaxiPickerViewController::~MaxiPickerViewController() { delete pointer_.data(); }

void MaxiPickerViewController::moveEvent(QMoveEvent* event) {
    app::ViewController::moveEvent(event);
    if (pointer_) pointer_->follow();
}

void MaxiPickerViewController::showEvent(QShowEvent* event) {
    app::ViewController::showEvent(event);
    if (pointer_) pointer_->follow();
}

void MaxiPickerViewController::hideEvent(QHideEvent* event) {
    app::ViewController::hideEvent(event);
    if (pointer_) pointer_->follow();
}

void MaxiPickerViewController::buildPointScene() {
    temperatureLabel_ = makeLabel(this, 12, false);
    temperatureLabel_->setObjectName(QStringLiteral("temperatureLabel"));
    temperatureLabel_->setText(text("Temperature:"));
    symbol_->setFixedSize(kSymbolSize, kSymbolSize);
    HVWindpfeil::Environment arrow;
    arrow.strings = env_.strings;
    arrow.defaults = env_.defaults;
    windpfeil_ = new HVWindpfeil(std::move(arrow), HVWindpfeil::Subviews::Made, this);
    windpfeil_->setObjectName(QStringLiteral("windpfeil"));
    windpfeil_->setFixedSize(64, 64);
    dataToggleButton_ = makeButton(this, text("Forecast"));
    dataToggleButton_->setObjectName(QStringLiteral("dataToggleButton"));
    dataToggleButton_->setCheckable(true);
    dataToggleButton_->hide();
    // The button's own toggling is taken back: the action flips the selection.
    connect(dataToggleButton_, &QToolButton::clicked, this, [this] {
        dataToggleButton_->setChecked(!dataToggleButton_->isChecked());
        toggleDataSource();
    });
    ombreloButton_ = makeButton(this, text("Open in Ombrelo"));
    ombreloButton_->setObjectName(QStringLiteral("ombreloButton"));
    connect(ombreloButton_, &QToolButton::clicked, this, [this] { openInOmbrelo(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(header_, 1);
    top->addWidget(closeButton_);
    column->addLayout(top);
    auto* middle = new QHBoxLayout;
    middle->addWidget(symbol_);
    auto* temperature = new QVBoxLayout;
    temperature->addStretch(1);
    temperature->addWidget(temperatureLabel_);
    temperature->addWidget(ttLabel_);
    temperature->addStretch(1);
    middle->addLayout(temperature, 1);
    middle->addWidget(windpfeil_);
    column->addLayout(middle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(dataToggleButton_);
    bottom->addStretch(1);
    bottom->addWidget(ombreloButton_);
    column->addLayout(bottom);
}

void MaxiPickerViewController::buildWebCamScene() {
    symbol_->setFixedSize(kPreviewSize);
    ttLabel_->setAlignment(Qt::AlignCenter);
    ttLabel_->setWordWrap(true);
    // Room for a title of two lines, whatever title comes: the panel's size is set before it.
    ttLabel_->setFixedHeight(2 * ttLabel_->fontMetrics().lineSpacing());
    webCamButton_ = makeButton(this, text("Open Webcam"));
    webCamButton_->setObjectName(QStringLiteral("webCamButton"));
    connect(webCamButton_, &QToolButton::clicked, this, [this] { openWebCam(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(header_, 1);
    top->addWidget(closeButton_);
    column->addLayout(top);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    column->addWidget(ttLabel_);
    column->addWidget(webCamButton_, 0, Qt::AlignHCenter);
}

void MaxiPickerViewController::buildClimateScene() {
    symbol_->hide();
    ttLabel_->hide();
    chartViewContainer_ = new QWidget(this);
    chartViewContainer_->setObjectName(QStringLiteral("chartViewContainer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(header_, 1);
    top->addWidget(closeButton_);
    column->addLayout(top);
    column->addWidget(chartViewContainer_, 1);
}

QString MaxiPickerViewController::text(const char* key) const {
    return env_.strings(QString::fromUtf8(key));
}

const platform::UserDefaults& MaxiPickerViewController::defaults() const {
    if (env_.defaults) return *env_.defaults;
    if (const app::MapViewController* map = mapViewController()) return map->defaults();
    return platform::UserDefaults::standardUserDefaults();
}

void MaxiPickerViewController::setMaxiPickerPopover(app::PopoverHost* popover) {
    maxiPickerPopover_ = popover;
    if (!popover || tablet_) return;
    tablet_ = true;
    setAutoFillBackground(false);
    header_->hide();
    app::NavigationItem item = navigationItem();
    item.rightBarButtonItem = closeButton_;
    setNavigationItem(item);
}

QSize MaxiPickerViewController::preferredContentSize() const {
    const QSize size = kind_ == Kind::WebCam    ? kWebCamSize
                       : kind_ == Kind::Climate ? kClimateSize
                                                : kPointSize;
    const QSize preferred = tablet_ ? size : size + QSize(0, kHeaderHeight);
    // The webcam's picture has a fixed size: the panel is tall enough for the title and the
    // button below it (a tablet's popover has no header row but a bar above), never over it.
    if (kind_ == Kind::WebCam && layout())
        return preferred.expandedTo(QSize(0, layout()->hasHeightForWidth()
                                                 ? layout()->heightForWidth(preferred.width())
                                                 : layout()->sizeHint().height()));
    return preferred;
}

int MaxiPickerViewController::closeButtonHeight() const {
    return closeButton_->sizeHint().height();
}

// MARK: title

void MaxiPickerViewController::setTitle(const QString& title) {
    header_->setText(title);
    if (navigationItem().title == title) return;
    app::NavigationItem item = navigationItem();
    item.title = title;
    setNavigationItem(item);
}

void MaxiPickerViewController::updateTitleToCoords() {
    setTitle(formatLatLon(coord_.latitude, coord_.longitude));
}

// MARK: the place and its hours

void MaxiPickerViewController::setLocation(std::shared_ptr<const model::LocationResult> location) {
    if (location != location_) {
        location_ = std::move(location);
        weatherService_ =
            env_.weatherService ? env_.weatherService() : services::WeatherService::sharedManager();
        // The stored forecast belongs to a place: a free point has none to show.
        if (!location_) {
            hours_.clear();
            if (dataToggleButton_) dataToggleButton_->setChecked(false);
        } else if (dataToggleButton_ && dataToggleButton_->isChecked()) {
            loadHours();
        }
        if (dataToggleButton_) dataToggleButton_->setVisible(location_ != nullptr);
        shownValues_.reset();
    }
    setTitle(location_ ? location_->name().value_or(QString()) : QString());
    titledCoord_.reset();
}

void MaxiPickerViewController::loadHours() {
    hours_.clear();
    if (!location_ || !weatherService_) return;
    const QDateTime now = env_.now ? env_.now() : QDateTime::currentDateTimeUtc();
    const model::HVTimeRange range = model::HVTimeRange::timeRangeFromDay(0, 6, env_.timeZone, now);
    try {
        hours_ = hourValues(weatherService_->weatherDataHoursForRange(range, location_.get()));
    } catch (const services::NilLocationException&) {
        // A place without a location id has no stored forecast.
    }
    shownValues_.reset();
}

void MaxiPickerViewController::updateWeatherData(const platform::Notification& notification) {
    if (notification.userInfo.value(QString::fromLatin1(services::kHVPluviUpdatedTypeKey)) ==
        QString::fromLatin1(services::kHVPluviUpdatedTypeFull))
        loadHours();
}

void MaxiPickerViewController::toggleDataSource() {
    if (!dataToggleButton_) return;
    dataToggleButton_->setChecked(!dataToggleButton_->isChecked());
    if (dataToggleButton_->isChecked()) loadHours();
    shownValues_.reset();
}

// MARK: every frame

void MaxiPickerViewController::setScreenCoordinate(app::ViewPoint point) {
    screenCoordinate_ = point;
    if (maxiPickerPopover_ && globeView_ && maxiPickerPopover_->parentWidget()) {
        const QPoint at = globeView_->mapTo(maxiPickerPopover_->parentWidget(),
                                            QPoint(int(point.x), int(point.y)));
        const int arrow = point.y < globeView_->height() / 2.0f ? app::kPopoverArrowDirectionUp
                                                                : app::kPopoverArrowDirectionDown;
        maxiPickerPopover_->presentPopoverFromRect(QRect(at, QSize(1, 1)), arrow);
    } else if (globeView_ && parentWidget() && parentWidget() != globeView_) {
        // A phone's panel at the top of the screen: the pointer shows its point.
        if (!pointer_) pointer_ = new PointPanelPointer(*this, kPanelBackground);
        pointer_->setPoint(globeView_->mapTo(parentWidget(), QPointF(point.x, point.y)));
    }
    if (!location_) {
        // Formatting allocates: only for a point not titled yet.
        if (titledCoord_ && titledCoord_->longitude == coord_.longitude &&
            titledCoord_->latitude == coord_.latitude)
            return;
        titledCoord_ = coord_;
        updateTitleToCoords();
    }
}

void MaxiPickerViewController::setData(const app::MaxiPickerData& data) {
    if (webCamId_ != 0) {
        const auto* webcam = std::get_if<app::WebCamPreview>(&data);
        if (!webcam) return;
        if (webcam->image.cacheKey() != shownPreviewKey_) {
            shownPreviewKey_ = webcam->image.cacheKey();
            symbol_->setPixmap(QPixmap::fromImage(
                webcam->image.scaled(symbol_->size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation)));
        }
        ttLabel_->setText(webcam->title);
        return;
    }
    const auto* point = std::get_if<HVPointData>(&data);
    if (!point || kind_ != Kind::Point) return;
    const bool forecast = dataToggleButton_ && dataToggleButton_->isChecked() && location_;
    showValues(forecast ? valuesFromHours(hours_, point->dtg)
                        : pointValuesAtMapPoint(*point, coord_, sun_, env_.timeZone));
}

void MaxiPickerViewController::showValues(const PointValues& values) {
    namespace keys = model::defaultskeys;
    static const QString temperatureKey = QString::fromLatin1(keys::kTemperature);
    static const QString windKey = QString::fromLatin1(keys::kWind);
    const int temperatureUnit = int(defaults().integerForKey(temperatureKey));
    const int windUnit = int(defaults().integerForKey(windKey));
    if (shownValues_ == values && temperatureUnit == shownTemperatureUnit_ &&
        windUnit == shownWindUnit_)
        return;
    if (!shownValues_ || values.symbol != shownSymbol_) {
        QImage image = composer_.symbolForCode(values.symbol, QSizeF(kSymbolSize, kSymbolSize));
        image.setDevicePixelRatio(composer_.winscale());
        symbol_->setPixmap(QPixmap::fromImage(image));
        shownSymbol_ = values.symbol;
    }
    windpfeil_->setNumSpeed(values.ff);
    windpfeil_->setWindSpeed(model::PluviMapping::formattedWindString(values.ff, windUnit));
    windpfeil_->setDirection(values.dd);
    ttLabel_->setText(
        model::PluviMapping::formattedTempString(values.tt, unsigned(temperatureUnit)));
    shownValues_ = values;
    shownTemperatureUnit_ = temperatureUnit;
    shownWindUnit_ = windUnit;
}

// MARK: actions

QUrl MaxiPickerViewController::ombreloStorePageURL(bool tablet) {
    const QString setting = qEnvironmentVariable(kOmbreloStoreURLEnvironment);
    QUrl url = !setting.isEmpty()
                   ? QUrl(setting)
                   : services::pageURL(services::WebPageSites::fromSettings().product,
                                       QStringLiteral("store"), services::pageLanguage());
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("edition"));
    query.addQueryItem(QStringLiteral("edition"),
                       tablet ? QStringLiteral("tablet") : QStringLiteral("phone"));
    url.setQuery(query);
    return url;
}

void MaxiPickerViewController::openInOmbrelo() {
    const MaxiPickerHandOffs& h = env_.handOffs;
    if (h.canOpenURL && h.canOpenURL(QUrl(QString::fromLatin1(kOmbreloCapabilityURL)))) {
        if (h.openLocationInOmbrelo) h.openLocationInOmbrelo(location_.get());
        return;
    }
    if (h.openURL) h.openURL(ombreloStorePageURL(tablet_));
}

void MaxiPickerViewController::openWebCam() {
    if (env_.handOffs.openWebCamInWebView) env_.handOffs.openWebCamInWebView(webCamId_);
}

void MaxiPickerViewController::dismiss() {
    // In its popover as on a phone, the close button closes the panel.
    if (app::MapViewController* map = mapViewController())
        map->pickers().dismissMaxiPickerAnimated(true);
}

// MARK: dragging the point on a tablet

void MaxiPickerViewController::mousePressEvent(QMouseEvent* event) {
    if (!tablet_ || webCamId_ != 0 || !globeView_)
        return app::ViewController::mousePressEvent(event);
    offsetLocation_ = globeView_->mapFromGlobal(event->globalPosition());
    event->accept();
}

void MaxiPickerViewController::mouseMoveEvent(QMouseEvent* event) {
    if (!offsetLocation_ || !tablet_ || webCamId_ != 0 || !globeView_)
        return app::ViewController::mouseMoveEvent(event);
    const QPointF touch = globeView_->mapFromGlobal(event->globalPosition());
    const QPointF moved = touch - *offsetLocation_;
    const app::ViewPoint point{screenCoordinate_.x + float(moved.x()),
                               screenCoordinate_.y + float(moved.y())};
    offsetLocation_ = touch;
    setLocation(nullptr);
    app::MapViewController* map = mapViewController();
    if (!map) return;
    const app::GeoPoint place = map->geoCoordinateForViewLocation(point);
    if (isOffGlobe(place)) return;
    coord_ = place;
    setScreenCoordinate(point);
}

void MaxiPickerViewController::mouseReleaseEvent(QMouseEvent* event) {
    if (!offsetLocation_) return app::ViewController::mouseReleaseEvent(event);
    offsetLocation_.reset();
}

}  // namespace screens
