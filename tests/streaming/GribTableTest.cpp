// Parameter names: the built-in table choice and the user table "gribtab" of the working
// directory, which is read once per matching section and shared by every thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "streaming/GRIBMessage.h"
#include "tests/streaming/GribTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working directory with the remembered table forgotten.
class GribTable : public testing::Test {
protected:
    // TearDown runs even when SetUp fails, so the old directory is saved before the assertion that
    // can leave early.
    void SetUp() override {
        previous_ = fs::current_path();
        char pattern[] = "/tmp/gribtab.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        // The reset comes after the change of directory, so the first lookup of the test reads the
        // gribtab of the new directory.
        grib::GRIBResetUserTable();
    }
    void TearDown() override {
        // The process steps out of the directory before it is deleted; otherwise it would be left
        // without a valid working directory.
        fs::current_path(previous_);
        fs::remove_all(dir_);
        grib::GRIBResetUserTable();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next lookup. A second call replaces the file.
    static void Write(const std::string& text) { std::ofstream("gribtab") << text; }

    fs::path previous_, dir_;
};

// The fourth argument stays 0, so the tests vary only the other four.
grib::GRIBParameterName Name(int centre, int subCentre, int table, int parameter) {
    return grib::GRIBParameterNameFor(centre, subCentre, table, 0, parameter);
}

TEST_F(GribTable, LoadsTheFirstMatchingSection) {
    // A section header reads -1:centre:sub-centre:table, with -1 matching any value. 200/3/2 fits
    // both valid headers, and the earlier wildcard wins over the later exact one.
    Write(
        "-1:illegal header\n"
        "-1:200:-1:2\n"
        "1:AAA:First thing [m]\n"
        "5:BBB:Fifth thing [K]\n"
        "300:XXX:Out of range\n"
        "7:no second colon\n"
        "-1:200:3:2\n"
        "5:NOT:Later section [s]\n");
    // Only this first lookup reads the file, so the capture around it holds every complaint. Bad
    // lines are reported and skipped, and the section goes on after them.
    testing::internal::CaptureStderr();
    const auto fifth = Name(200, 3, 2, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "illegal gribtab center/subcenter/ptable: -1:illegal header\n"
              "illegal gribtab line:300:XXX:Out of range\n"
              "illegal gribtab line:7:no second colon\n");
    EXPECT_EQ(fifth.abbreviation, "BBB");
    EXPECT_EQ(fifth.description, "Fifth thing [K]");
    EXPECT_EQ(fifth.unit, "K");
    EXPECT_EQ(Name(200, 3, 2, 1).unit, "m");
    // The section matched but does not list parameter 2. The answer is a made-up name, not the
    // entry of the default table.
    const auto undefined = Name(200, 3, 2, 2);
    EXPECT_EQ(undefined.abbreviation, "var2");
    EXPECT_EQ(undefined.description, "undefined");
}

TEST_F(GribTable, RereadsOnlyForAMessageOutsideTheRememberedMatch) {
    Write("-1:200:-1:2\n11:OLD:Old [K]\n-1:201:-1:-1\n11:NEW:New [K]\n");
    EXPECT_EQ(Name(200, 1, 2, 11).abbreviation, "OLD");
    // The new text differs in both sections, so each name below tells which reading of the file it
    // came from.
    Write("-1:200:-1:2\n11:CHANGED:Changed [K]\n-1:201:-1:-1\n11:NEWER:Newer [K]\n");
    // Sub-centre 9 still matches the remembered wildcard: the file is not read again.
    EXPECT_EQ(Name(200, 9, 2, 11).abbreviation, "OLD");
    EXPECT_EQ(Name(201, 0, 5, 11).abbreviation, "NEWER");
    // Only one section is remembered. The lookup for 201 replaced that of 200, so coming back
    // reads the file again.
    EXPECT_EQ(Name(200, 9, 2, 11).abbreviation, "CHANGED");
}

TEST_F(GribTable, WithoutAMatchingSectionTheDefaultTableNamesTheParameter) {
    Write("-1:200:-1:2\n11:OLD:Old [K]\n");
    const auto name = Name(99, 0, 1, 11);
    EXPECT_EQ(name.abbreviation, "T");
    EXPECT_EQ(name.unit, "K");
    // The same message again does not read the file; another one does.
    Write("-1:99:-1:-1\n11:NOW:Now [K]\n");
    // The failed search is remembered for exactly this message. Sub-centre 1 in the next line is
    // already a different one.
    EXPECT_EQ(Name(99, 0, 1, 11).abbreviation, "T");
    EXPECT_EQ(Name(99, 1, 1, 11).abbreviation, "NOW");
}

TEST_F(GribTable, AMissingFileIsNotTriedAgain) {
    EXPECT_EQ(Name(200, 0, 2, 11).abbreviation, "T");
    Write("-1:-1:-1:-1\n11:LATE:Late [K]\n");
    // Unlike a missing section, a missing file is remembered for every message, even one from
    // another centre.
    EXPECT_EQ(Name(201, 0, 2, 11).abbreviation, "T");
    grib::GRIBResetUserTable();
    EXPECT_EQ(Name(201, 0, 2, 11).abbreviation, "LATE");
}

TEST_F(GribTable, BuiltInTablesComeBeforeTheFile) {
    // This section matches everything, so USER appears exactly where the lookup got as far as the
    // file. T and var11 both mean that a built-in table answered, with or without an entry for
    // parameter 11.
    Write("-1:-1:-1:-1\n11:USER:User [K]\n");
    struct Case {
        int centre, subCentre, table;
        const char* abbreviation;
    };
    const Case cases[] = {
        {7, 0, 2, "T"},       {7, 4, 3, "T"},        {7, 1, 2, "var11"},  // reanalysis
        {7, 0, 129, "var11"}, {7, 0, 132, "var11"},  {7, 0, 4, "USER"},    {78, 0, 201, "var11"},
        {78, 0, 204, "USER"}, {98, 0, 128, "var11"}, {98, 0, 141, "USER"}, {46, 0, 254, "var11"},
        {46, 0, 253, "USER"}, {34, 0, 2, "USER"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(c.centre, c.subCentre, c.table, 11).abbreviation, c.abbreviation)
            << c.centre << "/" << c.subCentre << "/" << c.table;
}

TEST_F(GribTable, DecodingAMessageNamesItsParameter) {
    Write("-1:200:-1:-1\n33:UGRD:u wind [m/s]\n");
    gribtest::MessageFields s;
    s.centre = 200;
    // Six values fill the default grid of 3 x 2; the default parameter is 33, the one listed
    // above.
    s.packed = {1, 2, 3, 4, 5, 6};
    const auto bytes = gribtest::BuildMessage(s);
    grib::GRIBRecord r;
    ASSERT_TRUE(grib::DecodeGRIBRecord(bytes.data(), bytes.size(), r));
    EXPECT_EQ(r.abbreviation, "UGRD");
    EXPECT_EQ(r.unit, "m/s");
}

TEST_F(GribTable, ThreadsShareTheTable) {
    Write("-1:200:-1:-1\n11:A:A [K]\n-1:201:-1:-1\n11:B:B [K]\n");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                // For i = 0, threads 0 and 2 ask for 200 while 1 and 3 ask for 201, so they keep
                // displacing each other's section.
                const int centre = 200 + (i + t) % 2;  // alternating forces re-reads
                if (Name(centre, 0, 2, 11).abbreviation != (centre == 200 ? "A" : "B")) ++wrong;
            }
        });
    // All threads must end before the count is read and before TearDown removes the file they look
    // up.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
