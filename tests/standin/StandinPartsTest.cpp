// The stand-in's parts that judge what a request names: paths, fault switches, time stamps
// and tile addresses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimeZone>
#include <filesystem>
#include <fstream>

#include "tools/standin/DataSet.h"
#include "tools/standin/Faults.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/TileTree.h"
#include "tools/standin/feeds/Feeds.h"

using namespace standin;
namespace fs = std::filesystem;

namespace {

TEST(StandinPartsTest, PathsAreFoldedAndDotSegmentsRefused) {
    // An empty optional means refused. Repeated slashes fold into one and a trailing slash stays.
    // The string with the NUL is built with its length, 14 + 1 + 4 = 19 characters; as a plain
    // literal it would end at the NUL and turn into the valid /storms/tc.xml.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/MapService.php", "/MapService.php"},
        {"//MapService.php", "/MapService.php"},
        {"/grib//t///850/x.png", "/grib/t/850/x.png"},
        {"/", "/"},
        {"/storms/", "/storms/"},
        {"/storms/../etc", std::nullopt},
        {"/storms/./tc.xml", std::nullopt},
        {"/..", std::nullopt},
        {std::string("/storms/tc.xml\0.png", 19), std::nullopt},
        {"/a\\..\\b", std::nullopt},
        {"/a\tb", std::nullopt},
        {"relative", std::nullopt},
        {"", std::nullopt},
        {"/...", "/..."},  // three dots are a name
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalisedPath(in), out) << in;
}

TEST(StandinPartsTest, OnlyTheLoopbackMayControl) {
    for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(isLoopbackAddress(a)) << a;
    for (const char* a : {"10.0.0.1", "192.168.1.127", "::ffff:10.0.0.1", "", "1127.0.0.1"})
        EXPECT_FALSE(isLoopbackAddress(a)) << a;
}

TEST(StandinPartsTest, FaultSwitches) {
    // The prefix may hold equals signs of its own, so the rule is split at the last one: what
    // follows it is slow:2.5, the kind and its seconds.
    auto f = parseFaultRule("/MapService.php?method=getParameters=slow:2.5");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->prefix, "/MapService.php?method=getParameters");
    EXPECT_EQ(f->kind, FaultKind::Slow);
    EXPECT_EQ(f->seconds, 2.5);
    EXPECT_EQ(parseFaultRule("/grib/=cut")->kind, FaultKind::CutOff);
    EXPECT_EQ(parseFaultRule("/grib/=500")->kind, FaultKind::ServerError);
    EXPECT_EQ(parseFaultRule("/grib/=404")->kind, FaultKind::NotFound);
    EXPECT_EQ(parseFaultRule("/grib/=410")->kind, FaultKind::Gone);
    EXPECT_EQ(faultKindName(FaultKind::Gone), "410");
    EXPECT_EQ(parseFaultRule("/grib/=malformed")->kind, FaultKind::Malformed);
    EXPECT_EQ(parseFaultRule("/grib/=empty")->kind, FaultKind::Empty);
    EXPECT_EQ(faultKindName(FaultKind::Empty), "empty");
    EXPECT_EQ(parseFaultRule("/grib/=huge")->kind, FaultKind::Huge);
    EXPECT_EQ(parseFaultRule("/grib/=endless")->kind, FaultKind::Endless);
    EXPECT_EQ(parseFaultRule("/grib/=deep")->kind, FaultKind::Deep);
    const auto drip = parseFaultRule("/grib/=drip:0.25");
    ASSERT_TRUE(drip);
    EXPECT_EQ(drip->kind, FaultKind::Drip);
    EXPECT_EQ(drip->seconds, 0.25);
    // Only slow and drip take seconds, and they need them: a number that is not negative and stays
    // within a bound, which 1e9 exceeds. The other kinds refuse a number, and the prefix has to
    // start with a slash.
    for (const char* bad :
         {"/grib/", "=500", "grib=500", "/grib/=501", "/grib/=slow:", "/grib/=slow:-1",
          "/grib/=slow:nan", "/grib/=slow:1e9", "/grib/=drip:", "/grib/=drip:-1", "/grib/=huge:2",
          "/grib/=drip", "/grib/=empty:1", "/grib/=endless:1", "/grib/=deeper", "/grib/=405"})
        EXPECT_FALSE(parseFaultRule(bad)) << bad;

    FaultTable table;
    // The last two values are the seconds and the number of uses; -1 sets no limit. /a/b/c matches
    // both prefixes but uses up only the fault that wins, so /a still has its two uses for /a/x
    // and /a/y, and none for /a/z.
    table.add({"/a", FaultKind::ServerError, 0, 2});
    table.add({"/a/b", FaultKind::CutOff, 0, -1});
    EXPECT_EQ(table.take("/a/b/c")->kind, FaultKind::CutOff);  // the one set last wins
    EXPECT_EQ(table.take("/a/x")->kind, FaultKind::ServerError);
    EXPECT_EQ(table.take("/a/y")->kind, FaultKind::ServerError);
    EXPECT_FALSE(table.take("/a/z"));  // used up
    EXPECT_FALSE(table.take("/b"));
    table.clear();
    EXPECT_FALSE(table.take("/a/b"));

    // The table is bounded: past its size or with a prefix past its length nothing is added.
    for (size_t i = 0; i < FaultTable::kMaxFaults; ++i)
        EXPECT_TRUE(table.add({"/n" + std::to_string(i), FaultKind::ServerError, 0, -1}));
    EXPECT_FALSE(table.add({"/more", FaultKind::ServerError, 0, -1}));
    EXPECT_EQ(table.size(), FaultTable::kMaxFaults);
    // Emptied first, so that the next refusal is due to the length and not to a full table: the
    // slash makes the prefix one character longer than allowed.
    table.clear();
    EXPECT_FALSE(table.add({"/" + std::string(FaultTable::kMaxFaultPrefixLength, 'x'),
                            FaultKind::ServerError, 0, -1}));
    EXPECT_EQ(table.size(), 0u);
}

// The Host header goes into the addresses the catalogue names only when it is a plain host:
// anything else (markup, quotes, spaces) gives the server's own address, so no client text
// reaches a document unescaped.
TEST(StandinPartsTest, OnlyPlainHostsGoIntoAddresses) {
    for (const char* host :
         {"127.0.0.1:8080", "localhost", "weather.example:80", "[::1]:9000", "[::1]"})
        EXPECT_TRUE(isPlainHost(host)) << host;
    for (const char* host : {"", "a\"b", "x<y>", "a b", "h:", "h:123456", "h:8o", "[::1", "[]",
                             "a/b", "a&b", "a'b", "[::1]x"})
        EXPECT_FALSE(isPlainHost(host)) << host;

    const fs::path dir =
        fs::temp_directory_path() / ("nubi_standin_host_" + std::to_string(::getpid()));
    fs::create_directories(dir / "catalogue");
    std::ofstream(dir / "catalogue/getParameters.xml")
        << "<MapMenu><Config backgroundBaseURL=\"${BASE}/tiles\"/></MapMenu>";
    {
        // The inner block destroys the server before the folder it was given is removed.
        StandinServer server(DataSet(dir.string(), QDateTime::currentDateTimeUtc()));
        addAllFeeds(server);
        server.setLog({});
        IncomingRequest request;
        request.path = "/MapService.php";
        request.params = {{"method", "getParameters"}};
        request.remoteAddress = "127.0.0.1";
        // Put into the attribute as it is, this would close the quote and the element and add an
        // element of its own. The request must still succeed, with the server's own address in
        // place of the header.
        request.host = "x\"/><injected a=\"";
        const StandinReply hostile = server.answer(request);
        EXPECT_EQ(hostile.status, 200);
        EXPECT_EQ(hostile.body.find("injected"), std::string::npos) << hostile.body;
        EXPECT_NE(hostile.body.find("backgroundBaseURL=\"http://127.0.0.1/tiles\""),
                  std::string::npos)
            << hostile.body;
        request.host = "127.0.0.1:5000";
        EXPECT_NE(server.answer(request).body.find("\"http://127.0.0.1:5000/tiles\""),
                  std::string::npos);
    }
    fs::remove_all(dir);
}

// Control requests: only POSTs with the server's token change the faults.
TEST(StandinPartsTest, ControlRequestsNeedThePostAndTheToken) {
    const fs::path dir =
        fs::temp_directory_path() / ("nubi_standin_token_" + std::to_string(::getpid()));
    fs::create_directories(dir / "catalogue");
    {
        StandinServer server(DataSet(dir.string(), QDateTime::currentDateTimeUtc()));
        server.setLog({});
        EXPECT_EQ(server.controlToken().size(), 32u);
        StandinServer other(DataSet(dir.string(), QDateTime::currentDateTimeUtc()));
        EXPECT_NE(server.controlToken(), other.controlToken());
        IncomingRequest request;
        request.path = "/_standin/fault";
        request.remoteAddress = "127.0.0.1";
        request.params = {{"prefix", "/a"}, {"kind", "500"}, {"token", server.controlToken()}};
        // No method has been set, so the request is a GET by default. The method is judged before
        // the token: even the right token gives 405.
        EXPECT_EQ(server.answer(request).status, 405);  // a GET, even with the token
        request.method = "POST";
        request.params = {{"prefix", "/a"}, {"kind", "500"}, {"token", other.controlToken()}};
        EXPECT_EQ(server.answer(request).status, 403);
        request.params = {{"prefix", "/a"}, {"kind", "500"}};
        EXPECT_EQ(server.answer(request).status, 403);
        EXPECT_EQ(server.faults().size(), 0u);
        request.params.emplace("token", server.controlToken());
        EXPECT_EQ(server.answer(request).status, 200);
        EXPECT_EQ(server.faults().size(), 1u);
        // Method and token stay right; only the sender's address now leads to the refusal, and the
        // fault count stays at one.
        request.remoteAddress = "10.0.0.2";
        EXPECT_EQ(server.answer(request).status, 403);
        EXPECT_EQ(server.faults().size(), 1u);
    }
    fs::remove_all(dir);
}

TEST(StandinPartsTest, TimesFollowTheStartHour) {
    // Late in the evening of a leap day, so that rounding down to the hour gives 23:00 and the
    // steps after it cross into 1 March.
    const QDateTime now(QDate(2024, 2, 29), QTime(23, 41, 7), QTimeZone::utc());
    const DataSet data(fs::temp_directory_path(), now);
    EXPECT_EQ(data.forecastStart(), QDateTime(QDate(2024, 2, 29), QTime(23, 0), QTimeZone::utc()));
    EXPECT_EQ(data.fileTime(), now);
    EXPECT_EQ(data.stepOfDtg("20240229_2300"), 0);
    // The result is in hours from the start, not a count of time steps: 02:00 on 1 March is 3
    // hours after 23:00. Earlier stamps give a negative number, whereas malformed ones, 30
    // February or a half hour give no value, so callers have to tell the two apart.
    EXPECT_EQ(data.stepOfDtg("20240301_0200"), 3);
    EXPECT_EQ(data.stepOfDtg("20240229_2200"), -1);
    for (const char* bad :
         {"20240229_2330", "2024022_92300", "20240230_0000", "x0240229_2300", "20240229_23000", ""})
        EXPECT_FALSE(data.stepOfDtg(bad)) << bad;
    // The step is exactly three digits, read as decimal despite a leading zero: 012 is 12, while
    // 12 and 0120 are refused in a file name.
    EXPECT_EQ(DataSet::stepHour("t_850_012.png"), 12);
    EXPECT_EQ(DataSet::stepHour("024"), 24);
    for (const char* bad : {"t_850_12.png", "t_850_0120.png", "t_850_x12.png", "readme"})
        EXPECT_FALSE(DataSet::stepHour(bad)) << bad;
    // With the start at 23:00 on 29 February, +3 gives 02:00 on 1 March and -24 gives 23:00 on 28
    // February. Unknown names and offsets that are not numbers stay in the text as they are.
    EXPECT_EQ(data.expand("${BASE}/a ${TIME+3} ${TIME-24} ${OTHER} ${TIME+x} ${EXT}", "http://h:1",
                          {{"EXT", ".hvg"}}),
              "http://h:1/a 2024-03-01 02:00:00 2024-02-28 23:00:00 ${OTHER} ${TIME+x} .hvg");
}

TEST(StandinPartsTest, ResolveStaysInsideTheFolder) {
    const fs::path dir =
        fs::temp_directory_path() / ("nubi_standin_resolve_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "set" / "a");
    std::ofstream(dir / "set" / "a" / "f.txt") << "x";
    // A real file just outside the folder, so ../secret.txt is refused for where it leads and not
    // because nothing is there.
    std::ofstream(dir / "secret.txt") << "y";
    const DataSet data(dir / "set", QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(data.resolve("a/f.txt"));
    EXPECT_TRUE(data.resolve("/a//f.txt"));
    EXPECT_EQ(data.read("a/f.txt"), "x");
    // resolve accepts files only, so the folder a is refused here but found by resolveFolder. Dot
    // segments are refused even where they would stay inside, as in a/./f.txt.
    for (const char* bad : {"../secret.txt", "a/../../secret.txt", "a", "a/missing.txt",
                            "a/f.txt/..", "a/./f.txt", "a/f .txt"})
        EXPECT_FALSE(data.resolve(bad)) << bad;
    EXPECT_TRUE(data.resolveFolder("a"));
    EXPECT_FALSE(data.resolveFolder(".."));
    EXPECT_EQ(data.list("a", false), std::vector<std::string>{"f.txt"});
    EXPECT_TRUE(data.list("..", false).empty());
    fs::remove_all(dir);
}

TEST(StandinPartsTest, TileAddresses) {
    // The second argument is the finest level. Level n has 2 x 2^n columns and 2^n rows, so level
    // 3 has 16 by 8 and takes column 12, row 5; level 0 has 2 by 1, which makes column 1 its last.
    // Column and row need exactly four digits.
    const auto t = parseTilePath("level3/0012/tile_0005.hvg", 6);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->level, 3);
    EXPECT_EQ(t->column, 12);
    EXPECT_EQ(t->row, 5);
    EXPECT_EQ(t->form, "hvg");
    EXPECT_TRUE(parseTilePath("level0/0001/tile_0000.png", 6));
    for (const char* bad : {"level0/0002/tile_0000.png",  // past the last column
                            "level0/0000/tile_0001.png",  // past the last row
                            "level7/0000/tile_0000.png",  // past the finest level
                            "level0/0000/tile_0000.jpg", "level0/000/tile_0000.png",
                            "level0/0000/tile_00000.png", "levelx/0000/tile_0000.png",
                            "level0/0000/0000.png", "level0/0000", "level-1/0000/tile_0000.png"})
        EXPECT_FALSE(parseTilePath(bad, 6)) << bad;
}

}  // namespace
