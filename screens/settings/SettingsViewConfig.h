#pragma once
// The settings menu as data: which sections the settings root shows, the items of each, their
// labels, the class and nib of the screen that shows an item, and the web address of the page
// items. Adding a menu entry means adding a row to the item table (SettingsViewConfig.cpp).
//
// The app makes one and keeps it for its life: the labels are looked up once, at the first
// call, so a language change shows after a restart. Page addresses are made at each call in
// the page language of that moment. Main thread only.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

#include "screens/StringLookup.h"
#include "screens/settings/HVViewControllerConfig.h"
#include "services/WebPages.h"

namespace screens {

// Item keys.
inline constexpr char kHelpSectionItemNews[] = "HelpSectionItemNews";
inline constexpr char kHelpSectionItemFAQ[] = "HelpSectionItemFAQ";
inline constexpr char kHelpSectionItemTwitter[] = "HelpSectionItemTwitter";
inline constexpr char kAboutSectionItemImprint[] = "AboutSectionItemImprint";
inline constexpr char kAboutSectionItemPrivacy[] = "AboutSectionItemPrivacy";
inline constexpr char kAboutSectionItemTerms[] = "AboutSectionItemTerms";
inline constexpr char kSettingsSectionItemUnits[] = "SettingsSectionItemUnits";
inline constexpr char kSettingsSectionItemImages[] = "SettingsSectionItemImages";
inline constexpr char kSystemSectionItemLocalWeather[] = "kSystemSectionItemLocalWeather";
inline constexpr char kSystemSectionItemCheckNews[] = "kSystemSectionItemCheckNews";

class SettingsViewConfig {
public:
    struct Environment {
        StringLookup strings;                                  // the labels
        const ViewControllerClassRegistry* classes = nullptr;  // null: no item has a class
        services::WebPageSites sites = services::WebPageSites::fromSettings();
        // The app bundle's localisations and the user's locale, read at each request for
        // the links (null: the app bundle's and the current locale).
        std::function<QStringList()> localizations;
        std::function<QLocale()> locale;
    };

    explicit SettingsViewConfig(Environment environment);
    SettingsViewConfig(const SettingsViewConfig&) = delete;
    SettingsViewConfig& operator=(const SettingsViewConfig&) = delete;

    // Item key to label, for the items that have one; the same object on every call.
    const std::map<QString, QString>& itemLabels() const;
    std::optional<QString> labelForItem(const QString& item) const;

    // Item key to the class of its screen, for the items whose class is registered.
    std::map<QString, ViewControllerClass> itemClasses() const;
    std::optional<ViewControllerClass> classForItem(const QString& item) const;
    // Item key to nib name.
    static std::map<QString, QString> itemNibs();
    static std::optional<QString> nibForItem(const QString& item);
    // Item key to page address, for the five page items, in the page language of now.
    std::map<QString, QUrl> itemURLLinks() const;
    // The page language of now.
    QString pageLanguage() const;

    QString helpSectionLabel() const;
    QString aboutSectionLabel() const;
    QString settingsSectionLabel() const;
    QString systemSectionLabel() const;
    static const QStringList& helpSectionItems();
    static const QStringList& aboutSectionItems();
    static const QStringList& settingsSectionItems();
    static const QStringList& systemSectionItems();

    // The record of the item at `index` of a section's list; std::out_of_range outside it.
    HVViewControllerConfig newVCConfigForHelpItemAtIndex(int index) const;
    HVViewControllerConfig newVCConfigForAboutItemAtIndex(int index) const;
    HVViewControllerConfig newVCConfigForSettingsItemAtIndex(int index) const;
    // System items have a key and a label only.
    QString labelForSystemItemAtIndex(int index) const;
    HVViewControllerConfig newVCConfigForSystemItemAtIndex(int index) const;

private:
    HVViewControllerConfig configForItem(const QStringList& items, int index) const;

    Environment env_;
    mutable std::optional<std::map<QString, QString>> labels_;
};

}  // namespace screens
