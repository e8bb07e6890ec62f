/*
 * Checks a typed settings store backed by a property-list file, mostly by writing through one
 * object and reading through a fresh one on the same path. Values change in memory first and reach
 * the file on synchronize() or destruction; registered defaults lie beneath them and stay out of
 * the file. The later cases disturb the saving itself with a leftover temporary, a write cut
 * short, a damaged file and several threads, and check that the last good contents remain
 * readable.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <filesystem>
#include <thread>

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

using namespace platform;

namespace {

struct UserDefaultsTest : ::testing::Test {
    QTemporaryDir dir;
    // The Preferences folder does not exist at first, so a test that puts a file there by hand
    // must create it or save through a store before.
    std::string path() const { return dir.filePath("Preferences/test.plist").toStdString(); }
};

// A file that cannot be opened also gives an empty array, so a caller comparing contents should
// first make sure that it got some.
QByteArray readAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(UserDefaultsTest, AbsentKeysDifferFromZeroAndFalse) {
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.objectForKey("flag").isValid());
    // The IfPresent getters tell a missing key from a stored zero, while the plain ones answer
    // false or 0 for both.
    EXPECT_EQ(defaults.boolIfPresent("flag"), std::nullopt);
    EXPECT_EQ(defaults.integerIfPresent("count"), std::nullopt);
    EXPECT_EQ(defaults.doubleIfPresent("ratio"), std::nullopt);
    EXPECT_EQ(defaults.stringIfPresent("name"), std::nullopt);
    EXPECT_FALSE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.integerForKey("count"), 0);

    defaults.setBool(false, "flag");
    defaults.setInteger(0, "count");
    defaults.setDouble(0.0, "ratio");
    defaults.setString("", "name");
    EXPECT_EQ(defaults.boolIfPresent("flag"), std::optional<bool>(false));
    EXPECT_EQ(defaults.integerIfPresent("count"), std::optional<qint64>(0));
    EXPECT_EQ(defaults.doubleIfPresent("ratio"), std::optional<double>(0.0));
    // An empty string counts as a stored value, not as an absent one.
    EXPECT_EQ(defaults.stringIfPresent("name"), std::optional<QString>(""));
    EXPECT_TRUE(defaults.objectForKey("flag").isValid());
}

TEST_F(UserDefaultsTest, EveryTypeSurvivesSynchronizeAndReload) {
    // The 123 milliseconds show that the fraction of a second survives the file as well.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    {
        UserDefaults defaults(path());
        defaults.setBool(true, "bool");
        defaults.setInteger(-42, "integer");
        // Float and double are checked apart because 0.1f widened to double is not equal to 0.1;
        // each must come back exactly in its own type.
        defaults.setFloat(0.1f, "float");
        defaults.setDouble(0.1, "double");
        defaults.setString(QString::fromUtf8("z\xc3\xbcrich"), "string");
        defaults.setDate(when, "date");
        // The length is given because the first byte is zero; without it the array would end there
        // and be empty.
        defaults.setData(QByteArray("\x00\xff", 2), "data");
        defaults.setObject(QVariantList{1, "two"}, "array");
        defaults.setObject(QVariantMap{{"k", 1.5}}, "dictionary");
        ASSERT_TRUE(defaults.synchronize().ok());
    }
    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.boolForKey("bool"));
    EXPECT_EQ(defaults.integerForKey("integer"), -42);
    EXPECT_EQ(defaults.floatForKey("float"), 0.1f);
    EXPECT_EQ(defaults.doubleForKey("double"), 0.1);
    EXPECT_EQ(defaults.stringForKey("string"), QString::fromUtf8("z\xc3\xbcrich"));
    EXPECT_EQ(defaults.dateForKey("date"), when);
    EXPECT_EQ(defaults.dataForKey("data"), QByteArray("\x00\xff", 2));
    // Whole numbers are read back as qint64, also inside a list.
    EXPECT_EQ(defaults.arrayForKey("array"), (QVariantList{qint64(1), "two"}));
    EXPECT_EQ(defaults.dictionaryForKey("dictionary"), (QVariantMap{{"k", 1.5}}));
    // Wrong kinds answer empty values.
    EXPECT_TRUE(defaults.arrayForKey("string").isEmpty());
    EXPECT_TRUE(defaults.dataForKey("string").isEmpty());
    EXPECT_FALSE(defaults.dateForKey("integer").isValid());
}

TEST_F(UserDefaultsTest, ValuesConvertAsThePlatformDoes) {
    UserDefaults defaults(path());
    defaults.setString("YES", "yes");
    defaults.setString("42", "number");
    defaults.setString("2.5", "real");
    defaults.setString("nonsense", "text");
    defaults.setInteger(7, "seven");
    defaults.setBool(true, "on");
    defaults.setDouble(0.5, "half");
    defaults.setObject(QVariantList{}, "list");
    EXPECT_TRUE(defaults.boolForKey("yes"));
    // A string holding a number other than zero counts as true, as "YES" does; other text counts
    // as false.
    EXPECT_TRUE(defaults.boolForKey("number"));
    EXPECT_FALSE(defaults.boolForKey("text"));
    EXPECT_EQ(defaults.integerForKey("number"), 42);
    // The fraction is cut off: "2.5" gives 2.
    EXPECT_EQ(defaults.integerForKey("real"), 2);
    EXPECT_EQ(defaults.integerForKey("on"), 1);
    // Text that is no number gives no integer at all, rather than 0.
    EXPECT_EQ(defaults.integerIfPresent("text"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("seven"), "7");
    EXPECT_EQ(defaults.stringForKey("half"), "0.5");
    EXPECT_EQ(defaults.stringIfPresent("list"), std::nullopt);
    EXPECT_EQ(defaults.boolIfPresent("list"), std::nullopt);
    // One half is true although it would be 0 as an integer, so the test for zero must come before
    // any rounding.
    EXPECT_TRUE(defaults.boolForKey("half"));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreFallbacksNeverWritten) {
    {
        UserDefaults defaults(path());
        defaults.registerDefaults({{"playbackSpeed", 3}, {"is3DEnabled", true}});
        EXPECT_EQ(defaults.integerForKey("playbackSpeed"), 3);
        // A registered value counts as present, even for the IfPresent getters.
        EXPECT_EQ(defaults.boolIfPresent("is3DEnabled"), std::optional<bool>(true));
        defaults.setInteger(5, "playbackSpeed");
        EXPECT_EQ(defaults.integerForKey("playbackSpeed"), 5);
        // Removing the stored 5 uncovers the registered 3 again.
        defaults.removeObjectForKey("playbackSpeed");
        EXPECT_EQ(defaults.integerForKey("playbackSpeed"), 3);
        // Stored false must win over registered true, so a lookup may not take false for missing.
        defaults.setBool(false, "is3DEnabled");
        ASSERT_TRUE(defaults.synchronize().ok());
    }
    auto stored = PropertyList::readFile(path());
    ASSERT_TRUE(stored.ok());
    // Only the value set explicitly is in the file. The speed was removed again, and its
    // registered 3 is not written in its place.
    EXPECT_EQ(stored->toMap(), (QVariantMap{{"is3DEnabled", false}}));
}

TEST_F(UserDefaultsTest, RemovedKeysStayRemovedAfterReload) {
    {
        UserDefaults defaults(path());
        defaults.setInteger(1, "a");
        defaults.setInteger(2, "b");
        // Saved once first, so that both keys are in the file and the removals have to take them
        // out of it, not just out of memory.
        ASSERT_TRUE(defaults.synchronize().ok());
        defaults.removeObjectForKey("a");
        defaults.setObject(QVariant(), "b");  // nil removes too
        EXPECT_FALSE(defaults.objectForKey("a").isValid());
        ASSERT_TRUE(defaults.synchronize().ok());
    }
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.integerIfPresent("a"), std::nullopt);
    EXPECT_EQ(defaults.integerIfPresent("b"), std::nullopt);
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
}

TEST_F(UserDefaultsTest, ValuesWithoutAFileFormAreNotStored) {
    UserDefaults defaults(path());
    // The value is dropped when set, so it cannot make the later save of "ok" fail.
    defaults.setObject(QVariant(QSize(1, 2)), "size");
    EXPECT_FALSE(defaults.objectForKey("size").isValid());
    defaults.setInteger(1, "ok");
    EXPECT_TRUE(defaults.synchronize().ok());
}

// Neither temporary calls synchronize(); the first saves as it is destroyed at the end of its
// statement, before the second opens the file.
TEST_F(UserDefaultsTest, ChangesAreWrittenWhenDestroyed) {
    { UserDefaults(path()).setString("kept", "last"); }
    EXPECT_EQ(UserDefaults(path()).stringForKey("last"), "kept");
}

TEST_F(UserDefaultsTest, LeftoverTemporaryFromACrashIsIgnored) {
    {
        UserDefaults defaults(path());
        defaults.setInteger(1, "version");
        ASSERT_TRUE(defaults.synchronize().ok());
    }
    const QByteArray before = readAll(path());
    // What a crash between write and rename leaves: a half-written temporary beside the file.
    const auto folder = std::filesystem::path(path()).parent_path();
    // A hidden name made of a dot, the file's own name and a random-looking ending. The store must
    // neither read it nor be hindered by it when saving.
    QFile leftover(QString::fromStdString((folder / ".test.plist.Ab12Cd").string()));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write(before.left(before.size() / 2));
    leftover.close();

    UserDefaults defaults(path());
    EXPECT_EQ(defaults.integerForKey("version"), 1);
    defaults.setInteger(2, "version");
    ASSERT_TRUE(defaults.synchronize().ok());
    EXPECT_EQ(UserDefaults(path()).integerForKey("version"), 2);
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheOldFileWhole) {
    {
        UserDefaults defaults(path());
        defaults.setInteger(1, "version");
        ASSERT_TRUE(defaults.synchronize().ok());
    }
    // The exact bytes are kept, to show later that the failed save did not touch the file at all.
    const QByteArray before = readAll(path());
    ASSERT_FALSE(before.isEmpty());

    UserDefaults defaults(path());
    defaults.setInteger(2, "version");
    // 65536 bytes, far above the 4096 allowed below, so the new contents cannot fit.
    defaults.setData(QByteArray(1 << 16, 'x'), "big");
    // A file-size limit makes the write stop part way, as a full disk would (even for root).
    signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the test
    // program.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Only the soft limit is lowered; a process may raise that again up to the hard limit without
    // special rights.
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Status status = defaults.synchronize();
    // Put back before any assertion, since a failing ASSERT leaves the test at once and would keep
    // the limit on for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(readAll(path()), before);
    // A fresh store still reads the old 1, while the one whose save failed keeps its 2 in memory
    // and writes it once the limit is gone.
    EXPECT_EQ(UserDefaults(path()).integerForKey("version"), 1);
    // No temporary is left behind, and the change is still pending for the next write.
    EXPECT_EQ(QDir(dir.filePath("Preferences")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(defaults.integerForKey("version"), 2);
    ASSERT_TRUE(defaults.synchronize().ok());
    EXPECT_EQ(UserDefaults(path()).integerForKey("version"), 2);
}

TEST_F(UserDefaultsTest, UnreadableFileStartsEmpty) {
    std::filesystem::create_directories(std::filesystem::path(path()).parent_path());
    QFile file(QString::fromStdString(path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Begins with the header of a binary property list, so the damage shows only when the rest is
    // parsed.
    file.write("bplist00 this is not a property list");
    file.close();
    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
    defaults.setInteger(3, "x");
    ASSERT_TRUE(defaults.synchronize().ok());
    EXPECT_EQ(UserDefaults(path()).integerForKey("x"), 3);
}

// All threads share one store object, so setting, reading and saving overlap on the same values.
TEST_F(UserDefaultsTest, ConcurrentUseKeepsEveryValue) {
    UserDefaults defaults(path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 200; ++i) {
                const QString key = QString("t%1_%2").arg(t).arg(i);
                defaults.setInteger(i, key);
                EXPECT_EQ(defaults.integerForKey(key), i);
                // True for i = 0, 50, 100 and 150, so each thread saves four times while the
                // others are still setting keys.
                if (i % 50 == 0) {
                    EXPECT_TRUE(defaults.synchronize().ok());
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Writes what was set after the last save inside the threads. The count is then taken from the
    // file: 4 threads times 200 keys give 800.
    ASSERT_TRUE(defaults.synchronize().ok());
    UserDefaults reloaded(path());
    EXPECT_EQ(reloaded.dictionaryRepresentation().size(), 800);
    EXPECT_EQ(reloaded.integerForKey("t3_199"), 199);
}

TEST_F(UserDefaultsTest, StandardFileLiesBesideDocuments) {
    // The settings file follows the documents folder: with Documents set here, it lies in
    // Preferences next to it.
    paths::setDocumentsDirectory(dir.filePath("Documents").toStdString());
    EXPECT_EQ(UserDefaults::standardFilePath(),
              dir.filePath("Preferences/nubiglobe.plist").toStdString());
    paths::setDocumentsDirectory("");
}
