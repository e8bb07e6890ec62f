/*
 * Builds the kind, the speeds and the empty-list sentence of a storm row. Templates are looked up
 * by their English text and then filled from a list of arguments, so those lists must keep the
 * order of the placeholders. The unit names come from PluviMapping and do not pass through the
 * lookup.
 */
#include "screens/storms/StormListTexts.h"

#include "model/DataStore.h"
#include "model/PluviMapping.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"

namespace screens {

namespace {

const char* hurricaneWord(const QString& basin) {
    // front() needs a non-empty string, so an empty basin is turned into a null character, which
    // ends in the default.
    switch (basin.isEmpty() ? u'\0' : basin.front().unicode()) {
        case u'A':
        case u'B':
        case u'P':
        case u'S':
            return "Cyclone";
        case u'W':
            return "Typhoon";
        default:
            return "Hurricane";
    }
}

}  // namespace

QString StormListTexts::descriptionForStorm(const HVStorm& storm, const HVStormSample& sample,
                                            const StringLookup& strings) {
    if (sample.stage() == u"HU")
        return platform::Localization::format(
            strings(QStringLiteral("Category %d %@")),
            {sample.category(), strings(QString::fromLatin1(hurricaneWord(storm.basin())))});
    if (sample.stage() == u"TD") return strings(QStringLiteral("Tropical Depression"));
    return strings(QStringLiteral("Tropical Storm"));
}

QString StormListTexts::metricsForStorm(const HVStorm& storm, const HVStormSample& sample,
                                        const platform::UserDefaults& defaults,
                                        const QLocale& locale, const StringLookup& strings) {
    using model::PluviMapping;
    const int windUnit =
        int(defaults.integerForKey(QString::fromLatin1(model::defaultskeys::kWind)));
    // Only the US system counts as not metric; a locale with the UK's imperial system gets km/h
    // here.
    const bool metric = locale.measurementSystem() != QLocale::ImperialUSSystem;
    // With Beaufort chosen and a US locale, wind and gust stay in Beaufort while the motion is
    // given in mph.
    const int motionUnit = windUnit != PluviMapping::Beaufort ? windUnit
                           : metric                           ? PluviMapping::KilometresPerHour
                                                              : PluviMapping::MilesPerHour;
    auto speed = [](int unit, double knots) {
        // The conversion comes before the rounding, so the knots lose nothing on the way.
        return app::roundToInt32(PluviMapping::mapKnotsToUnit(unit, knots));
    };
    const QString windUnitText = PluviMapping::windUnitForUnit(windUnit);
    return platform::Localization::format(
        strings(QStringLiteral("Wind: %d %@\nGust: %d %@\nSpeed: %d %@")),
        {speed(windUnit, sample.wind_kt()), windUnitText, speed(windUnit, sample.gust_kt()),
         windUnitText, speed(motionUnit, sample.speed_kt()),
         PluviMapping::windUnitForUnit(motionUnit)});
}

QString StormListTexts::noStormsText(const StringLookup& strings) {
    return strings(QStringLiteral("There are currently no tropical storms on rampage."));
}

}  // namespace screens
