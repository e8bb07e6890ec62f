/*
 * Obtains a single recent position on request and announces the end of the attempt through one
 * notification, whether it succeeded or failed. A request connects the source's signals and starts
 * updates; the first fix that is recent enough, or an error, disconnects them, stops updates and
 * then posts. Callers read the kept fix at once if it is still valid, and otherwise wait for the
 * notification. The authorization status is shared by the whole process and follows from these
 * outcomes.
 */
#include "model/HVLocationManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QLocale>
#include <QTimer>
#include <atomic>

#include "model/NmeaPositionSource.h"
#include "platform/AlertPresenter.h"
#include "platform/Localization.h"
#include "platform/Paths.h"

namespace model {
namespace {

// Kept as an int in an atomic so that the static accessors can be called from several threads. A
// usable fix sets it to Authorized and an access error to Denied.
std::atomic<int> authorization{int(LocationAuthorizationStatus::NotDetermined)};

// The alert texts are keys of the app's own string table, the English text being the key.
QString localized(const char* key) {
    // A locale name such as de_AT is cut to de. The language is read on each call, while the
    // resources folder is looked up once.
    const QString language = QLocale().name().section(u'_', 0, 0);
    static const QString resources = QString::fromStdString(platform::paths::resourcesDirectory());
    return platform::Localization::loadTable(resources.toStdString(), QStringLiteral("Localizable"),
                                             language)
        .localizedString(QString::fromUtf8(key));
}

void showAlert(const char* title, const char* message) {
    platform::AlertPresenter::present(localized(title), localized(message), localized("OK"));
}

// Qt's source over the desktop's location service, which it reaches on the system bus.
constexpr char kDesktopSourceName[] = "geoclue2";
constexpr char kDesktopLocationService[] = "org.freedesktop.GeoClue2";

// Whether the system bus is there and has the location service on it, or can start it.
bool desktopLocationServiceReachable() {
    const QDBusConnection bus = QDBusConnection::systemBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) return false;
    const QString service = QString::fromLatin1(kDesktopLocationService);
    // A running service settles it. If the call itself fails, value() is false and the list of
    // services the bus can start decides.
    if (names->isServiceRegistered(service).value()) return true;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

}  // namespace

std::unique_ptr<QGeoPositionInfoSource> HVLocationManager::makeDefaultSource() {
    // A stream named in the environment wins: it stands in for a receiver on machines
    // without one, and lets a tester choose the position.
    const QString nmea = qEnvironmentVariable("NUBI_NMEA_SOURCE");
    if (!nmea.isEmpty()) {
        // A stream that cannot be opened is not fatal: the search goes on with the platform's
        // default source.
        if (auto source = NmeaPositionSource::open(nmea)) return source;
    }
    auto source = std::unique_ptr<QGeoPositionInfoSource>(
        QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (source && source->sourceName() == QLatin1String(kDesktopSourceName) &&
        !desktopLocationServiceReachable()) {
        // It would take every request and never answer: better none, which fails at once.
        qWarning("HVLocationManager: the desktop's location service cannot be reached");
        return nullptr;
    }
    return source;
}

// Built on the first call, and the source and the context object belong to that thread. Its event
// loop has to run for the zero timer in startUpdates() to fire.
HVLocationManager& HVLocationManager::sharedManager() {
    static HVLocationManager instance(makeDefaultSource());
    return instance;
}

// Both the clock and the notification center can be replaced; an empty clock means the current UTC
// time and a null center the default one. context_ is the receiver for connections and timers, so
// that they end with it.
HVLocationManager::HVLocationManager(std::unique_ptr<QGeoPositionInfoSource> source, Clock clock,
                                     platform::NotificationCenter* center)
    : source_(std::move(source)),
      clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); }),
      center_(center ? *center : platform::NotificationCenter::defaultCenter()),
      context_(std::make_unique<QObject>()) {
    if (source_) {
        // Qt has no distance filter; updates stop at the first usable fix anyway.
        source_->setPreferredPositioningMethods(
            QGeoPositionInfoSource::NonSatellitePositioningMethods);
    }
    attach();
}

HVLocationManager::~HVLocationManager() {
    // Disconnected first, so that stopping the source cannot call back into an object being
    // destroyed.
    detach();
    if (source_ && updating_) source_->stopUpdates();
}

LocationAuthorizationStatus HVLocationManager::authorizationStatus() {
    return LocationAuthorizationStatus(authorization.load());
}

void HVLocationManager::setAuthorizationStatus(LocationAuthorizationStatus status) {
    authorization.store(int(status));
}

// NotDetermined counts as enabled, otherwise the first request could never be made.
bool HVLocationManager::locationServicesEnabled() {
    const auto status = authorizationStatus();
    return status != LocationAuthorizationStatus::Restricted &&
           status != LocationAuthorizationStatus::Denied;
}

void HVLocationManager::showNoLocationServicesMessage() {
    switch (authorizationStatus()) {
        case LocationAuthorizationStatus::Denied:
            showAlert("Localization unavailable",
                      "Localization service access denied. Check your system settings and allow "
                      "Nubiglobe to access Location Services to use this feature.");
            break;
        case LocationAuthorizationStatus::Restricted:
            showAlert("Localization unavailable",
                      "Localization service access denied. Localization is disabled in parental "
                      "controls.");
            break;
        // With the status undetermined or authorized there is nothing to explain, so no alert
        // appears.
        default:
            break;
    }
}

void HVLocationManager::showLocationErrorMessage() {
    showAlert("Not Found", "You could not be located");
}

void HVLocationManager::attach() {
    // The flag prevents a second connection, which would deliver each fix twice.
    if (attached_ || !source_) return;
    attached_ = true;
    QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, context_.get(),
                     [this](const QGeoPositionInfo& position) {
                         // Remembers every delivered position, even one rejected as too old. The
                         // old location passed on can therefore be one that currentLocation_ never
                         // held.
                         const auto previous = lastDelivered_;
                         lastDelivered_ = position;
                         locationManagerDidUpdateToLocation(position, previous);
                     });
    QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, context_.get(),
                     [this](QGeoPositionInfoSource::Error error) {
                         if (error != QGeoPositionInfoSource::NoError)
                             locationManagerDidFailWithError(error);
                     });
}

void HVLocationManager::detach() {
    // Disconnecting (rather than deleting the receiver) is safe inside the source's signal.
    if (attached_ && source_) QObject::disconnect(source_.get(), nullptr, context_.get(), nullptr);
    attached_ = false;
}

void HVLocationManager::startUpdates() {
    // Set before the source starts, because a source may signal from within startUpdates(). The
    // handler's stopUpdates() stops the source only if the flag is already up.
    updating_ = true;
    if (source_) {
        source_->startUpdates();
        return;
    }
    // No source on this machine: the request fails, later, as a platform request would.
    QTimer::singleShot(0, context_.get(), [this] {
        // A stopUpdates() before the timer fires cancels the failure. Of two requests made in a
        // row, the first timer lowers the flag, so the second normally stays silent.
        if (updating_) locationManagerDidFailWithError(QGeoPositionInfoSource::UnknownSourceError);
    });
}

void HVLocationManager::stopUpdates() {
    if (source_ && updating_) source_->stopUpdates();
    updating_ = false;
}

// An empty result means that a request has been started; its end is announced by the notification.
// currentLocationOrNil() makes the same check without starting anything.
std::optional<QGeoPositionInfo> HVLocationManager::currentLocation() {
    if (isLocationValid(currentLocation_)) return currentLocation_;
    updateLocationIfStale();
    return std::nullopt;
}

std::optional<QGeoPositionInfo> HVLocationManager::currentLocationOrNil() const {
    return isLocationValid(currentLocation_) ? currentLocation_ : std::nullopt;
}

void HVLocationManager::updateLocationIfStale() {
    if (isLocationValid(currentLocation_)) return;
    // Needed for each request, since the end of the previous one disconnected the signals.
    attach();
    startUpdates();
}

bool HVLocationManager::isLocationValid(const std::optional<QGeoPositionInfo>& location) const {
    if (!location || !location->isValid() || !location->timestamp().isValid()) return false;
    // The age is the clock's time minus the fix's, and exactly the maximum still passes. A fix
    // stamped 10 seconds ahead of the clock gives -10000 ms and passes as well.
    return location->timestamp().msecsTo(clock_()) <= kMaximumAgeSeconds * 1000;
}

// Ends the updates without a notification and leaves the signals connected; the next request
// starts the source again.
void HVLocationManager::prepareForBackground() { stopUpdates(); }

void HVLocationManager::locationManagerDidUpdateToLocation(
    const QGeoPositionInfo& newLocation, const std::optional<QGeoPositionInfo>& oldLocation) {
    // Cached positions the source hands out first are too old to show.
    if (!isLocationValid(newLocation)) return;
    currentLocation_ = newLocation;
    setAuthorizationStatus(LocationAuthorizationStatus::Authorized);
    // Everything is settled before the post: an observer finds the new fix through
    // currentLocation(), and a request it starts is not stopped again by this method.
    detach();
    stopUpdates();
    QVariantMap userInfo{{kNewLocationKey, QVariant::fromValue(newLocation)}};
    if (oldLocation) userInfo.insert(kOldLocationKey, QVariant::fromValue(*oldLocation));
    center_.postNotificationName(kHVLocationManagerDidUpdateLocation, this, userInfo);
}

void HVLocationManager::locationManagerDidFailWithError(QGeoPositionInfoSource::Error error) {
    // Only an access error changes the status; after other errors, such as a missing source, it
    // stays as it was.
    if (error == QGeoPositionInfoSource::AccessError)
        setAuthorizationStatus(LocationAuthorizationStatus::Denied);
    detach();
    stopUpdates();
    // The same notification as for success, but without user info, which is how an observer can
    // tell them apart. The earlier fix is kept and still has to pass the age check when read.
    center_.postNotificationName(kHVLocationManagerDidUpdateLocation, this);
}

}  // namespace model
