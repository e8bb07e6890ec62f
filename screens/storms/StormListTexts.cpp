#include "screens/storms/StormListTexts.h"

#include "model/DataStore.h"
#include "model/PluviMapping.h"
#include "platform/Localization.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace screens {

namespace {

// The main bundle's table in the language the app runs in, chosen once as the bundle does.
QString localized(const char* key) {
    static const platform::Localization table = [] {
        const std::string bundle = platform::paths::resourcesDirectory();
        const auto language = platform::Localization::preferredLocalization(
            platform::Localization::bundleLocalizations(bundle), QLocale());
        return platform::Localization::loadTable(bundle, QStringLiteral("Localizable"),
                                                 language.value_or(QStringLiteral("en")));
    }();
    return table.localizedString(QString::fromUtf8(key));
}

const char* hurricaneWord(const QString& basin) {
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

QString StormListTexts::descriptionForStorm(const HVStorm& storm, const HVStormSample& sample) {
    if (sample.stage() == u"HU")
        return platform::Localization::format(
            localized("Category %d %@"),
            {sample.category(), localized(hurricaneWord(storm.basin()))});
    if (sample.stage() == u"TD") return localized("Tropical Depression");
    return localized("Tropical Storm");
}

QString StormListTexts::metricsForStorm(const HVStorm& storm, const HVStormSample& sample,
                                        int windUnit, const QLocale& locale) {
    using model::PluviMapping;
    const bool metric = locale.measurementSystem() != QLocale::ImperialUSSystem;
    const int motionUnit = windUnit != PluviMapping::Beaufort ? windUnit
                           : metric                           ? PluviMapping::KilometresPerHour
                                                              : PluviMapping::MilesPerHour;
    auto speed = [](int unit, double knots) {
        return roundToInt32(PluviMapping::mapKnotsToUnit(unit, knots));
    };
    const QString windUnitText = PluviMapping::windUnitForUnit(windUnit);
    return platform::Localization::format(
        localized("Wind: %d %@\nGust: %d %@\nSpeed: %d %@"),
        {speed(windUnit, sample.wind_kt()), windUnitText, speed(windUnit, sample.gust_kt()),
         windUnitText, speed(motionUnit, sample.speed_kt()),
         PluviMapping::windUnitForUnit(motionUnit)});
}

QString StormListTexts::metricsForStorm(const HVStorm& storm, const HVStormSample& sample) {
    const auto unit = platform::UserDefaults::standardUserDefaults().integerForKey(
        QString::fromLatin1(model::defaultskeys::kWind));
    return metricsForStorm(storm, sample, int(unit), QLocale());
}

QString StormListTexts::noStormsText() {
    return localized("There are currently no tropical storms on rampage.");
}

}  // namespace screens
