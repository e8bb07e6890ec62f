/*
 * Describes the settings menu from one constant table: each item row gives a key, a label key, a
 * class name, a nib name and the kind of web page behind it. Key-based methods turn the table into
 * maps and look a single key up in them, while the section lists hold keys in display order. A
 * request by section and index goes through configForItem, which finds the key in the list and
 * gathers title, class and nib for it. Only the item labels are kept between calls; classes, nibs
 * and links are built afresh on each request.
 */
#include "screens/settings/SettingsViewConfig.h"

#include <array>
#include <stdexcept>
#include <string>

#include "platform/Localization.h"
#include "platform/Paths.h"

namespace screens {

namespace {

// Where an item's page lies: nowhere, in the page script of the product's or the company's
// site (under a section), or at the social account's address.
enum class Page { None, ProductSite, CompanySite, SocialAccount };

// One row of the menu table. The key ties the row to the section lists, which are kept separately,
// so a new row appears in a section only once its key is in that section's list too.
struct Item {
    const char* key;
    const char* label;      // localisation key; null: none
    const char* className;  // null: none
    const char* nib;        // null: none
    Page page;
    // Used for the product and company pages only; null in the rows whose page is None or
    // SocialAccount.
    const char* pageSection;
};

// "SettingsDVCImages" names a screen the app does not have: the item gets no class.
constexpr std::array<Item, 10> kSettingsItems = {{
    {kHelpSectionItemNews, "News & Info", "GenericWebViewController", "SettingsHelp",
     Page::ProductSite, "ng-iPhone_info"},
    {kHelpSectionItemFAQ, "FAQ", "GenericWebViewController", "SettingsHelp", Page::ProductSite,
     "nubiglobe_faq"},
    {kHelpSectionItemTwitter, "Nubiglobe on Twitter", "GenericWebViewController", "SettingsHelp",
     Page::SocialAccount, nullptr},
    {kAboutSectionItemImprint, "Imprint", "InfoViewController", "InfoView", Page::None, nullptr},
    {kAboutSectionItemPrivacy, "Privacy Policy", "GenericWebViewController", "SettingsHelp",
     Page::CompanySite, "om_privacy"},
    {kAboutSectionItemTerms, "Terms and Conditions", "GenericWebViewController", "SettingsHelp",
     Page::CompanySite, "om_terms"},
    {kSettingsSectionItemUnits, "Weather Units", "SettingsDVCWeatherUnits",
     "SettingsDVWeatherUnits", Page::None, nullptr},
    {kSettingsSectionItemImages, nullptr, "SettingsDVCImages", "SettingsDVImages", Page::None,
     nullptr},
    {kSystemSectionItemLocalWeather, "Local Weather", nullptr, nullptr, Page::None, nullptr},
    {kSystemSectionItemCheckNews, "Check News", nullptr, nullptr, Page::None, nullptr},
}};

// Returns a copy of the value, not a reference, because callers also pass maps made for the one
// call, which are gone when the calling statement ends.
template <class Map>
std::optional<typename Map::mapped_type> lookup(const Map& map, const QString& key) {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// Fills in the two optional functions after the move, so the checks must read env_ and not the
// moved-from parameter. `strings` gets no fallback here.
SettingsViewConfig::SettingsViewConfig(Environment environment) : env_(std::move(environment)) {
    if (!env_.localizations)
        env_.localizations = [] {
            return platform::Localization::bundleLocalizations(
                platform::paths::resourcesDirectory());
        };
    // The locale is made inside the function, so each request sees the default locale of that
    // moment instead of the one at construction.
    if (!env_.locale) env_.locale = [] { return QLocale(); };
}

// Fills the cache at the first call, which is why labels_ is mutable. Later calls return the same
// map, so a reference to it stays good as long as this object lives. The images item has no label
// key and is left out.
const std::map<QString, QString>& SettingsViewConfig::itemLabels() const {
    if (!labels_) {
        labels_.emplace();
        for (const Item& item : kSettingsItems)
            if (item.label)
                labels_->emplace(QLatin1String(item.key),
                                 env_.strings(QString::fromUtf8(item.label)));
    }
    return *labels_;
}

std::optional<QString> SettingsViewConfig::labelForItem(const QString& item) const {
    return lookup(itemLabels(), item);
}

// Asks the registry anew at each call, so a class registered in the meantime is found the next
// time. Without a registry the map is empty, and an item whose name the registry does not know is
// simply absent.
std::map<QString, ViewControllerClass> SettingsViewConfig::itemClasses() const {
    std::map<QString, ViewControllerClass> classes;
    if (!env_.classes) return classes;
    for (const Item& item : kSettingsItems) {
        if (!item.className) continue;
        if (auto found = env_.classes->classNamed(QLatin1String(item.className)))
            classes.emplace(QLatin1String(item.key), std::move(*found));
    }
    return classes;
}

// The map is a temporary that lives until the return value has been copied out of it.
std::optional<ViewControllerClass> SettingsViewConfig::classForItem(const QString& item) const {
    return lookup(itemClasses(), item);
}

std::map<QString, QString> SettingsViewConfig::itemNibs() {
    std::map<QString, QString> nibs;
    for (const Item& item : kSettingsItems)
        if (item.nib) nibs.emplace(QLatin1String(item.key), QLatin1String(item.nib));
    return nibs;
}

std::optional<QString> SettingsViewConfig::nibForItem(const QString& item) {
    return lookup(itemNibs(), item);
}

QString SettingsViewConfig::pageLanguage() const {
    return services::pageLanguage(env_.localizations(), env_.locale());
}

std::map<QString, QUrl> SettingsViewConfig::itemURLLinks() const {
    // Read once before the loop, so that all links of one map are in the same language.
    const QString language = pageLanguage();
    std::map<QString, QUrl> links;
    for (const Item& item : kSettingsItems) {
        const QString key = QLatin1String(item.key);
        // A null section gives a null QString, so this may run ahead of the switch for rows that
        // have none.
        const QString section = QString::fromLatin1(item.pageSection);
        // There is no default case, so a compiler that checks enum switches can point here when a
        // Page value is added.
        switch (item.page) {
            case Page::None:
                break;
            case Page::ProductSite:
                links.emplace(key, services::pageURL(env_.sites.product, section, language));
                break;
            case Page::CompanySite:
                links.emplace(key, services::pageURL(env_.sites.company, section, language));
                break;
            case Page::SocialAccount:
                // The account's address is taken as it stands; neither section nor language plays
                // a part.
                links.emplace(key, env_.sites.socialAccountURL);
                break;
        }
    }
    return links;
}

// The four section labels are looked up at each call, unlike the item labels, which are cached.
QString SettingsViewConfig::helpSectionLabel() const {
    return env_.strings(QStringLiteral("Help & Information"));
}
QString SettingsViewConfig::aboutSectionLabel() const {
    return env_.strings(QStringLiteral("About"));
}
QString SettingsViewConfig::settingsSectionLabel() const {
    return env_.strings(QStringLiteral("Program Settings"));
}
QString SettingsViewConfig::systemSectionLabel() const {
    return env_.strings(QStringLiteral("System"));
}

// The order of each section list fixes the indexes that the newVCConfig methods take. Each list is
// built at its first use and then shared, so the returned reference stays valid.
const QStringList& SettingsViewConfig::helpSectionItems() {
    static const QStringList items = {kHelpSectionItemNews, kHelpSectionItemFAQ,
                                      kHelpSectionItemTwitter};
    return items;
}
const QStringList& SettingsViewConfig::aboutSectionItems() {
    static const QStringList items = {kAboutSectionItemImprint, kAboutSectionItemPrivacy,
                                      kAboutSectionItemTerms};
    return items;
}
const QStringList& SettingsViewConfig::settingsSectionItems() {
    // The images item has a row in the table but is not listed, so 0 is the only valid index here.
    static const QStringList items = {kSettingsSectionItemUnits};
    return items;
}
const QStringList& SettingsViewConfig::systemSectionItems() {
    static const QStringList items = {kSystemSectionItemLocalWeather, kSystemSectionItemCheckNews};
    return items;
}

// Joins a section list with the table. For example, index 1 of the about list gives the key
// AboutSectionItemPrivacy, the looked-up text of "Privacy Policy" as title and "SettingsHelp" as
// nib.
HVViewControllerConfig SettingsViewConfig::configForItem(const QStringList& items,
                                                         int index) const {
    // Checked before the access, as QList does not report a bad index in release builds. With
    // three items, index 3 throws and index 2 is the last good one.
    if (index < 0 || index >= items.size())
        throw std::out_of_range("settings item index " + std::to_string(index) +
                                " beyond the section's " + std::to_string(items.size()));
    const QString& key = items[index];
    HVViewControllerConfig config;
    config.ID = key;
    // A missing label or nib becomes a null string, so the images or system items still give a
    // record instead of failing.
    config.title = labelForItem(key).value_or(QString());
    config.theClass = classForItem(key);
    config.nibname = nibForItem(key).value_or(QString());
    return config;
}

HVViewControllerConfig SettingsViewConfig::newVCConfigForHelpItemAtIndex(int index) const {
    return configForItem(helpSectionItems(), index);
}
HVViewControllerConfig SettingsViewConfig::newVCConfigForAboutItemAtIndex(int index) const {
    return configForItem(aboutSectionItems(), index);
}
HVViewControllerConfig SettingsViewConfig::newVCConfigForSettingsItemAtIndex(int index) const {
    return configForItem(settingsSectionItems(), index);
}

// Builds the whole record and keeps its title, so a bad index throws here as well.
QString SettingsViewConfig::labelForSystemItemAtIndex(int index) const {
    return configForItem(systemSectionItems(), index).title;
}

HVViewControllerConfig SettingsViewConfig::newVCConfigForSystemItemAtIndex(int index) const {
    return configForItem(systemSectionItems(), index);
}

}  // namespace screens
