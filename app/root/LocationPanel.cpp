/*
 * Turns a place and the weather store's latest observation of it into plain values for a panel to
 * show. The content is filled in stages, name, region and zone first, and each early return hands
 * back what is known so far. The caller reads observationDue to decide whether to ask again,
 * spacing its asks with the delay function.
 */
#include "app/root/LocationPanel.h"

#include <algorithm>
#include <cmath>

#include "model/LocationResult.h"
#include "platform/NamedException.h"
#include "services/WeatherService.h"

namespace app {

QString locationRegionText(const std::optional<QString>& provinceName,
                           const std::optional<QString>& countryName) {
    const QString province = provinceName.value_or(QString());
    const QString country = countryName.value_or(QString());
    // The two-argument arg() fills both places in one pass, so a "%2" inside a province name stays
    // as text.
    if (!province.isEmpty() && !country.isEmpty())
        return QStringLiteral("%1, %2").arg(province, country);
    return country;
}

double observationRetryDelaySeconds(int retries) {
    constexpr double kFirst = 5, kLongest = 30;
    // Retries 0, 1, 2 give 5, 10, 20 s; 3 gives 40, cut to 30. The clamp treats a negative count
    // as 0 and keeps the power small.
    return std::min(kLongest, kFirst * std::ldexp(1.0, std::clamp(retries, 0, 8)));
}

LocationPanelContent locationPanelContent(const model::LocationResult* location,
                                          services::WeatherService* weather) {
    LocationPanelContent content;
    if (!location) return content;
    content.name = location->name().value_or(QString());
    content.region = locationRegionText(location->provinceName(), location->countryName());
    content.timeZone = QTimeZone(location->timezone().value_or(QString()).toUtf8());
    if (!weather) return content;
    services::WeatherService::Observations found;
    try {
        found = weather->weatherLastObsForLocationObsOnlyAutoupdate(location, true, true);
    } catch (const platform::NamedException&) {
        // A place without an id, or a store that cannot be opened: nothing to show.
        return content;
    }
    // observationDue is still false here, so an empty answer starts no retry.
    if (found.empty() || !found.front()) return content;
    services::WSObs& obs = *found.front();
    // A missing observation answers as a placeholder written long ago.
    content.observationDue =
        !obs.insertDtg.isValid() ||
        obs.insertDtg < weather->now().addSecs(-services::WeatherService::kMaxAgeSeconds);
    // The range is checked before the cast because converting a negative or too large double to an
    // unsigned integer is undefined.
    LocationPanelObservation shown;
    // The store's missing value (-9999) is no symbol.
    if (obs.symbol && std::isfinite(*obs.symbol) && *obs.symbol >= 0 &&
        *obs.symbol <= double(UINT32_MAX))
        shown.symbol = std::uint32_t(*obs.symbol);
    shown.date = obs.date;
    shown.temperature = obs.formattedTt();
    // Set even when the observation is due, so an old reading stays available meanwhile.
    content.observation = std::move(shown);
    return content;
}

}  // namespace app
