// The stand-in's web pages, the webcams' pages and the push-token registration, asked in
// process: what each answers, in which language, and what it refuses.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <string>
#include <vector>

#include "platform/Http.h"
#include "platform/Localization.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/Feeds.h"

using namespace standin;

namespace {

// Only the sections listed here are asked for in each language below, so a new section stays
// untested there until it is added.
constexpr const char* kSections[] = {"ng-iPhone_whatsnew",  "ng-iPhone_info", "nubiglobe_faq",
                                     "nubiglobe_broadcast", "om_privacy",     "om_terms"};

// SetUp runs before each test and builds a new server, so a token registered in one test cannot
// turn up in another. The test of refused registrations relies on this when it expects an empty
// list.
class StandinPages : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        server_ = std::make_unique<StandinServer>(DataSet(
            testsupport::StandinProcess::sampleDirectory(), QDateTime::currentDateTimeUtc()));
        addAllFeeds(*server_);
    }

    // Calls answer() directly instead of opening a connection. Nothing splits or decodes a URL on
    // the way, so the parameters must be passed apart from the path and already decoded; target
    // holds the path alone.
    StandinReply ask(const std::string& path, std::multimap<std::string, std::string> params = {},
                     const std::string& method = "GET") {
        IncomingRequest r;
        r.method = method;
        r.path = path;
        r.target = path;
        r.params = std::move(params);
        // A loopback sender, so the 403 that the last test expects for a control request comes
        // from the missing token and not from the address.
        r.remoteAddress = "127.0.0.1";
        r.host = "127.0.0.1:1";
        return server_->answer(r);
    }
    StandinReply page(const std::string& section, const std::string& language,
                      const std::string& version = {}) {
        std::multimap<std::string, std::string> params = {{"loadSection", section},
                                                          {"langCode", language}};
        // An empty version means that the parameter is left out, not that it is sent empty.
        if (!version.empty()) params.emplace("version", version);
        return ask("/fileadmin/ombrelo/pages.php", params);
    }
    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    std::unique_ptr<StandinServer> server_;
};

TEST_F(StandinPages, EverySectionInEveryShippedLanguage) {
    const QStringList languages = platform::Localization::bundleLocalizations(
        NUBI_SOURCE_DIR "/resources/OmbreloBaseResources.bundle");
    // The exact count also guards the loops: with an empty list they would check nothing at all.
    ASSERT_EQ(languages.size(), 9);
    for (const QString& language : languages) {
        for (const char* section : kSections) {
            SCOPED_TRACE(language.toStdString() + " " + section);
            const StandinReply reply = page(section, language.toStdString());
            ASSERT_EQ(reply.status, 200);
            EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
            EXPECT_TRUE(contains(reply.body, "<html lang=\"" + language.toStdString() + "\">"));
            EXPECT_FALSE(contains(reply.body, "${"));
        }
    }
    // Each language has texts of its own.
    EXPECT_NE(page("om_terms", "de").body, page("om_terms", "en").body);
}

TEST_F(StandinPages, TheLanguageOfALocaleAndEnglishForOthers) {
    // The part before the underscore or hyphen decides, whatever its case: DE-at gives de. A
    // language without pages, an empty code and one holding markup fall back to en, so that markup
    // does not reach the lang attribute.
    const struct {
        const char* code;
        const char* language;
    } cases[] = {{"de", "de"},         {"de_CH", "de"}, {"DE-at", "de"},       {"sv_SE", "sv"},
                 {"zh_Hans_CN", "en"}, {"", "en"},      {"x\"><script>", "en"}};
    for (const auto& c : cases) {
        const StandinReply reply = page("nubiglobe_faq", c.code);
        ASSERT_EQ(reply.status, 200) << c.code;
        EXPECT_TRUE(contains(reply.body, std::string("<html lang=\"") + c.language + "\">"))
            << c.code;
        // The page's links keep its language.
        EXPECT_TRUE(contains(
            reply.body, std::string("loadSection=om_privacy&amp;langCode=") + c.language + "\""))
            << c.code;
    }
}

TEST_F(StandinPages, WhatsNewNamesTheVersionAsText) {
    EXPECT_TRUE(contains(page("ng-iPhone_whatsnew", "en", "0.1").body, "Version 0.1"));
    const std::string body = page("ng-iPhone_whatsnew", "fr", "<b>2</b>").body;
    EXPECT_TRUE(contains(body, "Version &lt;b&gt;2&lt;/b&gt;"));
    // Covers the whole page, so bold markup added to the French text itself would fail here as
    // well.
    EXPECT_FALSE(contains(body, "<b>"));
}

TEST_F(StandinPages, UnknownSectionsAreMissing) {
    for (const char* section : {"", "nubiglobe", "../om_terms", "ng-iPhone_whatsnew "})
        EXPECT_EQ(page(section, "en").status, 404) << section;
    EXPECT_EQ(ask("/fileadmin/ombrelo/pages.php").status, 404);
}

TEST_F(StandinPages, AWebcamsPageShowsItsPreview) {
    // The id is 2^32 + 1000 and does not fit 32 bits. Cut to 32 bits it would become 1000, which
    // is why /webcam/1000 is among the addresses that must be missing below.
    const StandinReply reply = ask("/webcam/4294968296");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
    EXPECT_TRUE(contains(reply.body, "<title>Shanghai, CN</title>"));
    EXPECT_TRUE(contains(reply.body, "src=\"/webcams/images/preview/4294968296.jpg\""));
    EXPECT_TRUE(contains(reply.body, "31.2222&deg;N, 121.4581&deg;E"));
    EXPECT_EQ(ask("/webcams/images/preview/4294968296.jpg").status, 200);
    // An id has to be digits to the very end and name a known webcam. The last one is too large
    // even for 64 bits and must be refused, not wrapped to some other id.
    for (const char* bad : {"/webcam/", "/webcam/1000", "/webcam/abc", "/webcam/4294968296x",
                            "/webcam/-4294968296", "/webcam/99999999999999999999999"})
        EXPECT_EQ(ask(bad).status, 404) << bad;
}

TEST_F(StandinPages, TheStorePageNamesTheApp) {
    const StandinReply reply = ask("/app/nubiglobe/id1234567");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
    EXPECT_TRUE(contains(reply.body, "<title>nubiglobe in the store</title>"));
    EXPECT_TRUE(contains(reply.body, "Store id 1234567."));
    for (const char* bad : {"/app/", "/app/nubiglobe/id", "/app/other/id1", "/app/nubiglobe/idx",
                            "/app/nubiglobe/id1/", "/app/nubiglobe/id9999999999999999999"})
        EXPECT_EQ(ask(bad).status, 404) << bad;
}

TEST_F(StandinPages, TokensAreRegisteredAndReadBack) {
    const std::multimap<std::string, std::string> form = {{"appIdent", "org.nubiglobe"},
                                                          {"type", "APNS"},
                                                          {"lang", "de&x"},
                                                          {"deviceToken", "0aff"},
                                                          {"region", "de_CH"}};
    const StandinReply reply = ask("/setNotificationToken.php", form, "POST");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/xml; charset=utf-8");
    EXPECT_TRUE(contains(reply.body, "<response status=\"1\"/>"));
    EXPECT_TRUE(contains(reply.body, "<token>0aff</token>"));
    // The map sorts the form by field name, which puts deviceToken second, yet the line has type
    // there: the server writes the fields in an order of its own. The ampersand inside the lang
    // value comes back as %26, so it cannot be taken for a field separator.
    EXPECT_EQ(ask("/registeredTokens").body,
              "appIdent=org.nubiglobe&type=APNS&lang=de%26x&deviceToken=0aff&region=de_CH\n");
}

TEST_F(StandinPages, RegistrationsItCannotTakeAreRefusedWithACode) {
    const std::multimap<std::string, std::string> good = {{"appIdent", "a"},
                                                          {"type", "APNS"},
                                                          {"lang", "en"},
                                                          {"deviceToken", "0AFF"},
                                                          {"region", "en_US"}};
    // Erasing comes first because a multimap would otherwise keep the old value beside the new
    // one. No value leaves the field out, while an empty string sends it empty.
    const auto with = [&](const std::string& field, std::optional<std::string> value) {
        auto form = good;
        form.erase(field);
        if (value) form.emplace(field, *value);
        return form;
    };
    // Code 1 is for a missing field, 2 for a bad token, 3 for the type. A token needs whole bytes
    // in hex: 0AF has an odd number of digits, 0AFG a letter outside hex. The 514 digits are valid
    // hex for 257 bytes, so only their length is refused.
    const struct {
        std::multimap<std::string, std::string> form;
        int code;
    } cases[] = {
        {with("region", std::nullopt), 1}, {with("appIdent", std::nullopt), 1},
        {with("deviceToken", ""), 2},      {with("deviceToken", "0AF"), 2},
        {with("deviceToken", "0AFG"), 2},  {with("deviceToken", std::string(514, 'A')), 2},
        {with("type", "GCM"), 3},
    };
    for (const auto& c : cases) {
        const StandinReply reply = ask("/setNotificationToken.php", c.form, "POST");
        // A refusal is still HTTP 200; the client learns of it from the body only.
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(contains(
            reply.body, "<response status=\"0\" error_code=\"" + std::to_string(c.code) + "\"/>"))
            << reply.body;
    }
    EXPECT_EQ(ask("/registeredTokens").body, "");
}

TEST_F(StandinPages, OnlyTheRegistrationTakesAPost) {
    EXPECT_EQ(ask("/setNotificationToken.php").status, 405);
    EXPECT_EQ(ask("/fileadmin/ombrelo/pages.php", {{"loadSection", "om_terms"}}, "POST").status,
              405);
    // The control requests take a POST, but only with the token.
    EXPECT_EQ(ask("/_standin/clear", {}, "POST").status, 403);
}

}  // namespace
