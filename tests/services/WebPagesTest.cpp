// The web pages' addresses and language.
#include <gtest/gtest.h>

#include "services/WebPages.h"

namespace {

// Checks how a page's address is put together from a site, section, language and version, and how
// the sites are read from environment variables.
TEST(WebPages, ValuesStayInsideTheirQueryItems) {
    // A bare & would start another query item and # would end the query, so both must come out
    // percent-encoded. The base may end in a slash or not: the path follows after exactly one.
    EXPECT_EQ(services::pageURL("https://pages.example/", "om_terms", "de+x&y=1#z", "1.0 beta/2")
                  .toString(QUrl::FullyEncoded),
              "https://pages.example/fileadmin/ombrelo/pages.php?loadSection=om_terms"
              "&langCode=de%2Bx%26y%3D1%23z&version=1.0%20beta%2F2");
    EXPECT_EQ(services::pageURL("http://127.0.0.1:8080", "ng-iPhone_whatsnew", "en", "0.1")
                  .toString(QUrl::FullyEncoded),
              "http://127.0.0.1:8080/fileadmin/ombrelo/pages.php?loadSection=ng-iPhone_whatsnew"
              "&langCode=en&version=0.1");
}

TEST(WebPages, TheSitesComeFromTheSettingsWithTheirScheme) {
    qputenv(services::kWebPagesURLEnvironment, "http://127.0.0.1:1234/");
    qputenv(services::kCompanyPagesURLEnvironment, "");
    qunsetenv(services::kSocialPageURLEnvironment);
    const auto sites = services::WebPageSites::fromSettings();
    EXPECT_EQ(sites.product, "http://127.0.0.1:1234");
    EXPECT_TRUE(sites.company.startsWith("https://"));
    EXPECT_EQ(sites.socialAccountURL.scheme(), "https");
    // The environment belongs to the whole process, so the values set here are cleared for later
    // tests.
    qunsetenv(services::kWebPagesURLEnvironment);
    qunsetenv(services::kCompanyPagesURLEnvironment);
}

}  // namespace
