// The settings menu model: sections and items, labels looked up once, classes from the
// registry, and page addresses in the page language of the moment on the configured sites.
#include <gtest/gtest.h>

#include <stdexcept>

#include "screens/settings/SettingsViewConfig.h"
#include "tests/screens/ScreensTestSupport.h"

using namespace screens;

namespace {

// Checks the settings menu model without the real screens: three class names are registered with
// makers that return a plain view controller carrying the name and title it was made with. A test
// builds a config from environment() and asks it for labels, classes, nibs, links or whole screen
// configs. The environment's functions read the fixture's members at the time of the call, so a
// test can change the language, the locale or the label mark after the config exists and see what
// is cached and what is worked out anew.
struct SettingsViewConfigTest : ::testing::Test {
    // Configs receive a pointer to this registry, so it has to outlive them. As a fixture member
    // it does, since each config is local to a test.
    ViewControllerClassRegistry classes;
    QStringList localizations = {"de", "en", "fr"};
    QLocale locale{QLocale::German, QLocale::Germany};
    // Counts calls of the strings function, which shows whether a label came from the cache.
    int lookups = 0;
    QString suffix = "*";

    SettingsViewConfigTest() {
        screenstest::widgetsApp();
        // The lambda keeps only the pointer to the name. That is enough, because string literals
        // live as long as the program.
        for (const char* name :
             {"GenericWebViewController", "InfoViewController", "SettingsDVCWeatherUnits"})
            classes.registerClass(name, [name](const HVViewControllerConfig& config) {
                auto screen = std::make_unique<app::ViewController>();
                // The object name tells a test which maker ran.
                screen->setObjectName(name);
                screen->setNavigationItem({config.title, nullptr, nullptr});
                return screen;
            });
    }
    // Labels come back marked, so that a test can tell a looked-up label from a key.
    SettingsViewConfig::Environment environment() {
        SettingsViewConfig::Environment env;
        env.strings = [this](const QString& key) {
            ++lookups;
            return key + suffix;
        };
        env.classes = &classes;
        // The first site ends in a slash and the second does not. The links expected below have a
        // single slash before "fileadmin" in both cases.
        env.sites = {"https://pages.example:8443/", "http://company.example",
                     QUrl("https://social.example/@nubiglobe")};
        env.localizations = [this] { return localizations; };
        env.locale = [this] { return locale; };
        return env;
    }
};

TEST_F(SettingsViewConfigTest, TheFaqIsAskedForInThePreferredShippedLanguageOrTheLocale) {
    // With shipped languages the locale is matched by language, so German in Switzerland gives
    // "de". Japanese matches none and gives "en", not the first entry "de". With an empty list the
    // locale's own name is used, with its script if it has one: "de_CH", "zh_Hant_TW".
    const struct {
        QStringList localizations;
        QLocale locale;
        const char* language;
    } cases[] = {
        {{"de", "en", "fr"}, QLocale(QLocale::German, QLocale::Germany), "de"},
        {{"de", "en", "fr"}, QLocale(QLocale::German, QLocale::Switzerland), "de"},
        {{"de", "en", "fr"}, QLocale(QLocale::Japanese, QLocale::Japan), "en"},
        {{}, QLocale(QLocale::German, QLocale::Switzerland), "de_CH"},
        {{},
         QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan),
         "zh_Hant_TW"},
    };
    // One config serves all the cases, so a language kept from an earlier call would fail the next
    // case.
    SettingsViewConfig config(environment());
    for (const auto& c : cases) {
        localizations = c.localizations;
        locale = c.locale;
        const QUrl faq = config.itemURLLinks().at(kHelpSectionItemFAQ);
        EXPECT_EQ(faq.toString(QUrl::FullyEncoded).toStdString(),
                  std::string("https://pages.example:8443/fileadmin/ombrelo/pages.php"
                              "?loadSection=nubiglobe_faq&langCode=") +
                      c.language);
    }
}

TEST_F(SettingsViewConfigTest, PageItemsLieOnTheirSites) {
    SettingsViewConfig config(environment());
    const auto links = config.itemURLLinks();
    // Five links are the three help items plus privacy and terms. It is an ASSERT because at()
    // below throws for a missing key.
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(links.at(kHelpSectionItemNews).toString(),
              "https://pages.example:8443/fileadmin/ombrelo/pages.php?loadSection=ng-iPhone_info"
              "&langCode=de");
    EXPECT_EQ(links.at(kAboutSectionItemPrivacy).toString(),
              "http://company.example/fileadmin/ombrelo/pages.php?loadSection=om_privacy"
              "&langCode=de");
    EXPECT_EQ(links.at(kAboutSectionItemTerms).toString(),
              "http://company.example/fileadmin/ombrelo/pages.php?loadSection=om_terms"
              "&langCode=de");
    // The social address is used as configured, with no path, section or language added.
    EXPECT_EQ(links.at(kHelpSectionItemTwitter).toString(), "https://social.example/@nubiglobe");
    // The imprint and the units open screens of the app, so they have no entry at all rather than
    // an empty address.
    EXPECT_FALSE(links.count(kAboutSectionItemImprint));
    EXPECT_FALSE(links.count(kSettingsSectionItemUnits));
}

TEST_F(SettingsViewConfigTest, TheImagesItemHasANibButNoLabelAndNoClass) {
    // Registering one more class must not give the images item a class, nor add to the seven
    // entries counted at the end.
    classes.registerClass("SettingsDVCImagesX", [](const HVViewControllerConfig&) {
        return std::make_unique<app::ViewController>();
    });
    SettingsViewConfig config(environment());
    EXPECT_FALSE(config.labelForItem(kSettingsSectionItemImages));
    EXPECT_FALSE(config.classForItem(kSettingsSectionItemImages));
    EXPECT_FALSE(config.itemClasses().count(kSettingsSectionItemImages));
    EXPECT_EQ(config.nibForItem(kSettingsSectionItemImages), "SettingsDVImages");
    // An unknown item gives an empty result from all three lookups instead of an exception.
    EXPECT_FALSE(config.labelForItem("NoSuchItem"));
    EXPECT_FALSE(config.classForItem("NoSuchItem"));
    EXPECT_FALSE(config.nibForItem("NoSuchItem"));
    EXPECT_EQ(config.itemClasses().size(), 7u);  // the six screens' items and the units
}

TEST_F(SettingsViewConfigTest, AboutZeroIsTheImprint) {
    SettingsViewConfig config(environment());
    const HVViewControllerConfig imprint = config.newVCConfigForAboutItemAtIndex(0);
    EXPECT_EQ(imprint.ID, kAboutSectionItemImprint);
    // The star shows that the title went through the strings function and is not the bare key.
    EXPECT_EQ(imprint.title, "Imprint*");
    // The class is an ASSERT because the next line dereferences it.
    ASSERT_TRUE(imprint.theClass);
    EXPECT_EQ(imprint.theClass->name, "InfoViewController");
    EXPECT_EQ(imprint.nibname, "InfoView");
    EXPECT_TRUE(imprint.nibBundle.isEmpty());
    // The config calls the registered maker and passes itself along. The object name therefore
    // proves which class was chosen, and the navigation title proves that the config's title
    // reached the screen.
    const auto screen = imprint.makeViewController();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->objectName(), "InfoViewController");
    EXPECT_EQ(screen->navigationItem().title, "Imprint*");
}

TEST_F(SettingsViewConfigTest, AScreenWithoutARegisteredClassIsNotMade) {
    ViewControllerClassRegistry none;
    SettingsViewConfig::Environment env = environment();
    // Only the registry is replaced, by an empty one. The ID and nib name are still filled in, as
    // they don't depend on it.
    env.classes = &none;
    SettingsViewConfig config(env);
    const HVViewControllerConfig units = config.newVCConfigForSettingsItemAtIndex(0);
    EXPECT_EQ(units.ID, kSettingsSectionItemUnits);
    EXPECT_EQ(units.nibname, "SettingsDVWeatherUnits");
    EXPECT_FALSE(units.theClass);
    // Without a class the result is null, not an exception, so a caller has to test it before
    // pushing a screen.
    EXPECT_FALSE(units.makeViewController());
}

TEST_F(SettingsViewConfigTest, TheLabelsAreLookedUpOnce) {
    SettingsViewConfig config(environment());
    // Making the config looks nothing up. The first call of itemLabels() below fetches all the
    // labels together.
    EXPECT_EQ(lookups, 0);
    const auto* first = &config.itemLabels();
    EXPECT_EQ(first->size(), 9u);
    // One lookup for each label: three help items, three about items, the units and two system
    // items. The images item has no label and costs none.
    EXPECT_EQ(lookups, 9);
    suffix = "!";  // another language: shows only after a restart
    // The same address means that the map is kept and not rebuilt, so a reference to it stays good
    // across calls.
    EXPECT_EQ(&config.itemLabels(), first);
    EXPECT_EQ(config.labelForItem(kHelpSectionItemFAQ), "FAQ*");
    EXPECT_EQ(config.newVCConfigForHelpItemAtIndex(2).title, "Nubiglobe on Twitter*");
    // Titles in screen configs come from the same kept map, so neither the label nor the config
    // above added a lookup.
    EXPECT_EQ(lookups, 9);
    // The section labels are looked up at each call.
    EXPECT_EQ(config.settingsSectionLabel(), "Program Settings!");
}

TEST_F(SettingsViewConfigTest, SectionsListTheirItemsInOrder) {
    SettingsViewConfig config(environment());
    // The item lists are static and need no config. Their order matters, because the index
    // functions count positions in them.
    EXPECT_EQ(SettingsViewConfig::helpSectionItems(),
              QStringList({kHelpSectionItemNews, kHelpSectionItemFAQ, kHelpSectionItemTwitter}));
    EXPECT_EQ(
        SettingsViewConfig::aboutSectionItems(),
        QStringList({kAboutSectionItemImprint, kAboutSectionItemPrivacy, kAboutSectionItemTerms}));
    EXPECT_EQ(SettingsViewConfig::settingsSectionItems(), QStringList({kSettingsSectionItemUnits}));
    EXPECT_EQ(SettingsViewConfig::systemSectionItems(),
              QStringList({kSystemSectionItemLocalWeather, kSystemSectionItemCheckNews}));
    EXPECT_EQ(config.helpSectionLabel(), "Help & Information*");
    EXPECT_EQ(config.aboutSectionLabel(), "About*");
    EXPECT_EQ(config.systemSectionLabel(), "System*");

    const HVViewControllerConfig faq = config.newVCConfigForHelpItemAtIndex(1);
    EXPECT_EQ(faq.ID, kHelpSectionItemFAQ);
    EXPECT_EQ(faq.theClass->name, "GenericWebViewController");
    EXPECT_EQ(faq.nibname, "SettingsHelp");

    EXPECT_EQ(config.labelForSystemItemAtIndex(1), "Check News*");
    // System items have a label but neither class nor nib. Their config carries just an ID and a
    // title, and can't make a screen.
    const HVViewControllerConfig local = config.newVCConfigForSystemItemAtIndex(0);
    EXPECT_EQ(local.ID, kSystemSectionItemLocalWeather);
    EXPECT_EQ(local.title, "Local Weather*");
    EXPECT_FALSE(local.theClass);
    EXPECT_TRUE(local.nibname.isEmpty());
}

TEST_F(SettingsViewConfigTest, AnIndexOutsideASectionIsARangeError) {
    SettingsViewConfig config(environment());
    // Valid indexes run from 0 to one less than the number of items. Help has three, so 3 is the
    // first one outside; settings has one item and system two, hence 1 and 2 below. A negative
    // index is refused in the same way.
    EXPECT_THROW((void)config.newVCConfigForHelpItemAtIndex(3), std::out_of_range);
    EXPECT_THROW((void)config.newVCConfigForAboutItemAtIndex(-1), std::out_of_range);
    EXPECT_THROW((void)config.newVCConfigForSettingsItemAtIndex(1), std::out_of_range);
    EXPECT_THROW((void)config.labelForSystemItemAtIndex(2), std::out_of_range);
    // 2 is the last valid about index, which pins the upper limit from the inside.
    EXPECT_NO_THROW((void)config.newVCConfigForAboutItemAtIndex(2));
}

}  // namespace
