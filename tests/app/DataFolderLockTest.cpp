#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/delegate/DataFolderLock.h"
#include "app/delegate/Startup.h"
#include "app/strings/LocalizedStrings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/DiskFaults.h"

namespace {

using app::DataFolderProblem;

// The start-failure dialog's texts are compared in English, the tests' language.
constexpr char kKeptThere[] = "Nubiglobe keeps its settings, favorites and saved scenes there.";

std::string lockTextAt(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

void writeLockText(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.data(), qint64(text.size())), qint64(text.size()));
}

// A lock file's text naming a process that has ended (as after a crash).
std::string endedProcessLockText() {
    QProcess ended;
    ended.start("true", {});
    EXPECT_TRUE(ended.waitForFinished(5000));
    const qint64 gone = ended.processId();
    return std::to_string(gone == 0 ? 2147483646 : gone) + "\nnubiglobe\n" +
           QSysInfo::machineHostName().toStdString() + "\n";
}

// This process's own lock text, as a lock of its own would have it.
std::string ownLockText() {
    app::LockFileInfo self;
    self.pid = QCoreApplication::applicationPid();
    self.application = QCoreApplication::applicationFilePath().section('/', -1).toStdString();
    self.host = QSysInfo::machineHostName().toStdString();
    return app::lockFileText(self);
}

// A file held by flock(), as a running process holds its lock, with the text given.
class HeldLockFile {
public:
    HeldLockFile(const QString& path, const std::string& text) {
        writeLockText(path, text);
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLockFile() { ::close(fd_); }

private:
    int fd_ = -1;
};

// Each test's data folders lie in a temporary folder of its own.
class DataFolderLock : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(app::LocalizedStrings::shared().language(), "en") << "the texts are English";
    }
    QTemporaryDir dir_;
};

// One process holds the data folder; another is refused and told which process holds it; the
// lock goes with its holder.
TEST_F(DataFolderLock, OneProcessAtATime) {
    const std::string folder = dir_.filePath("data").toStdString();
    const QString lockPath = dir_.filePath("data/nubiglobe.lock");
    app::DataFolderRefusal refusal;
    auto first = app::lockDataFolder(folder, &refusal);
    ASSERT_TRUE(first) << refusal.problem;
    EXPECT_EQ(first->fileName(), lockPath.toStdString());
    const auto holder = app::readLockFileInfo(lockTextAt(lockPath));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, QCoreApplication::applicationPid());

    auto second = app::lockDataFolder(folder, &refusal);
    EXPECT_FALSE(second);
    EXPECT_EQ(refusal.cause, DataFolderProblem::HeldByApp);
    EXPECT_NE(refusal.problem.find("already running as process " +
                                   std::to_string(QCoreApplication::applicationPid())),
              std::string::npos)
        << refusal.problem;
    EXPECT_EQ(app::readLockFileInfo(lockTextAt(lockPath)), holder) << "the holder's lock stays";

    first.reset();
    EXPECT_FALSE(QFile::exists(lockPath));
    EXPECT_TRUE(app::lockDataFolder(folder, &refusal)) << refusal.problem;
}

// A build that takes the folder through QLockFile and this one keep each other out: each takes
// the other's lock for a running app's, and both write the same text.
TEST_F(DataFolderLock, KeepsOutAndIsKeptOutByQLockFile) {
    const QString lockPath = dir_.filePath("nubiglobe.lock");
    app::DataFolderRefusal refusal;
    QLockFile older(lockPath);
    ASSERT_TRUE(older.tryLock(0));
    const std::string olderText = lockTextAt(lockPath);
    EXPECT_FALSE(app::lockDataFolder(dir_.path().toStdString(), &refusal));
    EXPECT_EQ(refusal.cause, DataFolderProblem::HeldByApp) << refusal.problem;
    older.unlock();

    auto lock = app::lockDataFolder(dir_.path().toStdString(), &refusal);
    ASSERT_TRUE(lock) << refusal.problem;
    EXPECT_EQ(lockTextAt(lockPath), olderText);
    QLockFile later(lockPath);
    later.setStaleLockTime(0);
    EXPECT_FALSE(later.tryLock(0));
    EXPECT_EQ(later.error(), QLockFile::LockFailedError);
}

// A lock file nobody holds is left over, whatever it says, and is taken over: the start goes
// on with a lock of its own.
TEST_F(DataFolderLock, ALeftOverLockIsTakenOver) {
    const struct Case {
        const char* name;
        std::string text;
        bool unreadable = false;
    } cases[] = {
        {"empty (a power cut between making and writing it)", ""},
        {"cut short", "12"},
        {"garbage", "\x01\xff not a lock\n\n"},
        {"of a process that has ended", endedProcessLockText()},
        {"naming this process, which does not hold it", ownLockText()},
        {"unreadable", ownLockText(), true},
    };
    const std::string folder = dir_.path().toStdString();
    const QString lockPath = dir_.filePath("nubiglobe.lock");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeLockText(lockPath, c.text);
        if (c.unreadable) {
            ASSERT_TRUE(QFile::setPermissions(lockPath, {}));
        }
        app::DataFolderRefusal refusal;
        std::unique_ptr<app::DataFolderLock> lock;
        {
            // Root reads any file unless its thread is told to honour the permissions.
            testsupport::PermissionsHonoured honoured;
            ASSERT_TRUE(honoured.honoured());
            if (c.unreadable) {
                ASSERT_FALSE(QFile(lockPath).open(QIODevice::ReadOnly));
            }
            lock = app::lockDataFolder(folder, &refusal);
        }
        ASSERT_TRUE(lock) << refusal.problem;
        const auto holder = app::readLockFileInfo(lockTextAt(lockPath));
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->pid, QCoreApplication::applicationPid());
        lock.reset();
        EXPECT_FALSE(QFile::exists(lockPath));
    }
}

// A lock file another process holds is never taken over: a running app's makes a start hand
// over to it; one that does not name this app's program, or names a process here that does not
// run it, is another program's, told as such.
TEST_F(DataFolderLock, AHeldLockIsNotTakenOver) {
    // A process of another program that runs for the test's time.
    QProcess other;
    other.start("sleep", {"60"});
    ASSERT_TRUE(other.waitForStarted(5000));
    const std::string host = QSysInfo::machineHostName().toStdString();
    const std::string self = std::to_string(QCoreApplication::applicationPid());
    const std::string program =
        QCoreApplication::applicationFilePath().section('/', -1).toStdString();
    const std::string sleep = QFileInfo(QStandardPaths::findExecutable("sleep"))
                                  .canonicalFilePath()
                                  .section('/', -1)
                                  .toStdString();
    const std::string elsewhere = "\nanother-host\nanother-machine\n";
    const struct Case {
        const char* name;
        std::string text;
        DataFolderProblem cause;
    } cases[] = {
        {"empty", "", DataFolderProblem::HeldByOther},
        {"garbage", "a lock of some other kind\n", DataFolderProblem::HeldByOther},
        {"naming a process that has ended", endedProcessLockText(), DataFolderProblem::HeldByOther},
        {"naming a live process that runs another program",
         std::to_string(other.processId()) + "\n" + program + "\n" + host + "\n",
         DataFolderProblem::HeldByOther},
        {"naming a live process of another program, as that program",
         std::to_string(other.processId()) + "\n" + sleep + "\n" + host + "\n",
         DataFolderProblem::HeldByOther},
        {"naming this process as another program", self + "\nnubiglobe\n" + host + "\n",
         DataFolderProblem::HeldByOther},
        {"naming another program on another machine", "42\n" + sleep + elsewhere,
         DataFolderProblem::HeldByOther},
        {"a running app's on another machine", "42\n" + program + elsewhere,
         DataFolderProblem::HeldByApp},
        {"naming this process without a program", self + "\n", DataFolderProblem::HeldByOther},
        {"a running app's", ownLockText(), DataFolderProblem::HeldByApp},
    };
    const std::string folder = dir_.path().toStdString();
    const QString lockPath = dir_.filePath("nubiglobe.lock");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldLockFile held(lockPath, c.text);
        app::DataFolderRefusal refusal;
        EXPECT_FALSE(app::lockDataFolder(folder, &refusal));
        EXPECT_EQ(refusal.cause, c.cause) << refusal.problem;
        EXPECT_EQ(lockTextAt(lockPath), c.text) << "the holder's file stays as it was";
        if (c.cause != DataFolderProblem::HeldByOther) continue;
        EXPECT_EQ(refusal.problem, "cannot lock the data folder " + folder +
                                       " (another program holds its lock file " +
                                       lockPath.toStdString() + ").");
        EXPECT_EQ(refusal.message.toStdString(),
                  "The data folder " + folder + " cannot be locked. Another program holds its " +
                      "lock file " + lockPath.toStdString() + ".\n\n" + kKeptThere +
                      " Quit the program that holds the file, then start Nubiglobe again.");
    }
    other.kill();
    other.waitForFinished(5000);
}

// A process runs a program when it runs that program's file, however it was started, or a copy
// of it (the same build), whatever the copy is named; not when it runs another program, also
// one under the same file name. The programs are copies of sleep and of cat, which run until
// they are ended.
TEST_F(DataFolderLock, AProcessRunsAProgramByWhatItIsNotByItsName) {
    const QString sleep = QFileInfo(QStandardPaths::findExecutable("sleep")).canonicalFilePath();
    const QString cat = QFileInfo(QStandardPaths::findExecutable("cat")).canonicalFilePath();
    ASSERT_FALSE(sleep.isEmpty());
    ASSERT_FALSE(cat.isEmpty());
    const QString copy = dir_.filePath("nubiglobe-copy");
    ASSERT_TRUE(QFile::copy(sleep, copy));
    const QString hardLink = dir_.filePath("globe");
    ASSERT_EQ(::link(QFile::encodeName(copy).constData(), QFile::encodeName(hardLink).constData()),
              0)
        << std::strerror(errno);
    ASSERT_TRUE(QFile::link(sleep, dir_.filePath("symbolic")));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("other")));
    const QString sameName = dir_.filePath("other/" + QFileInfo(sleep).fileName());
    ASSERT_TRUE(QFile::copy(cat, sameName));
    const struct Case {
        const char* name;
        QString runs;     // the program file the process is started from
        QString program;  // the program asked for
        bool expected;
        QStringList arguments = {"60"};  // cat's none: it waits on its input, which stays open
    } cases[] = {
        {"the program's own file", sleep, sleep, true},
        {"a copy of another name", copy, sleep, true},
        {"the program, asked for by a copy of another name", sleep, copy, true},
        {"a hard link of another name", hardLink, copy, true},
        {"a symbolic link of another name", dir_.filePath("symbolic"), sleep, true},
        {"another program", cat, sleep, false, {}},
        {"another program under the program's file name", sameName, sleep, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(c.runs, c.arguments);
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
        EXPECT_EQ(app::runsProgram(process.processId(), c.program.toStdString()), c.expected);
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess ended;
    ended.start(copy, {"0"});
    ASSERT_TRUE(ended.waitForStarted(5000));
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(5000));
    EXPECT_FALSE(app::runsProgram(endedPid, sleep.toStdString())) << "a process that ended";
}

// A note of a program file.
struct ElfNote {
    std::string name;  // with its closing zero
    uint32_t type;
    std::string contents;
};

// A note segment laid out as linkers lay it out: each note's contents and the next note start on
// the segment's alignment.
struct NoteSegment {
    std::vector<ElfNote> notes;
    size_t align = 4;
    // How many program headers name these notes, and the size they name when not the notes'
    // own: a file made to stall the reader names one place many times, or a size past its end.
    size_t headers = 1;
    std::optional<uint64_t> namedSize = std::nullopt;
};

// A program file of this machine's word size with the note segments given, after a segment of
// another type.
std::string programWithNotes(const std::vector<NoteSegment>& segments) {
    std::string notes;
    size_t noteHeaders = 0;
    for (const NoteSegment& segment : segments) noteHeaders += segment.headers;
    std::vector<ElfW(Phdr)> headers(1);
    headers[0].p_type = PT_LOAD;
    const size_t start = sizeof(ElfW(Ehdr)) + (1 + noteHeaders) * sizeof(ElfW(Phdr));
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto pad = [&](size_t align) {
            notes.resize((notes.size() + align - 1) / align * align);
        };
        pad(8);
        const size_t at = notes.size();
        for (const ElfNote& note : segments[i].notes) {
            const ElfW(Nhdr)
                header{uint32_t(note.name.size()), uint32_t(note.contents.size()), note.type};
            notes.append(reinterpret_cast<const char*>(&header), sizeof header);
            notes += note.name;
            pad(segments[i].align);
            notes += note.contents;
            pad(segments[i].align);
        }
        ElfW(Phdr) header{};
        header.p_type = PT_NOTE;
        header.p_offset = start + at;
        header.p_filesz = header.p_memsz = segments[i].namedSize.value_or(notes.size() - at);
        header.p_align = segments[i].align;
        headers.insert(headers.end(), segments[i].headers, header);
    }
    ElfW(Ehdr) file{};
    std::memcpy(file.e_ident, ELFMAG, SELFMAG);
    file.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    file.e_ident[EI_DATA] = ELFDATA2LSB;
    file.e_ident[EI_VERSION] = EV_CURRENT;
    file.e_phoff = sizeof file;
    file.e_phentsize = sizeof(ElfW(Phdr));
    file.e_phnum = uint16_t(headers.size());
    return std::string(reinterpret_cast<const char*>(&file), sizeof file) +
           std::string(reinterpret_cast<const char*>(headers.data()),
                       headers.size() * sizeof(ElfW(Phdr))) +
           notes;
}

// A program's build id is the contents of its GNU build-id note, in whichever note segment and
// at whichever alignment the linker put it; a file without one, cut short or of another word
// size has none, and so has one whose notes run past what is read: the first 64 KiB of a note
// segment, whatever size it names, and four segments' worth in all, however many a file names.
TEST_F(DataFolderLock, AProgramsBuildIdIsItsBuildIdNote) {
    const std::string id = "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f !\"#";
    const std::string gnu("GNU", 4);
    const ElfNote buildIdNote{gnu, NT_GNU_BUILD_ID, id};
    const ElfNote abiTag{gnu, NT_GNU_ABI_TAG, std::string("\0\0\0\0\3\0\0\0\2\0\0\0\0\0\0\0", 16)};
    // The x86 instruction set the program needs, 8-aligned as the linker writes it.
    const ElfNote property{gnu, NT_GNU_PROPERTY_TYPE_0,
                           std::string("\x02\x80\x00\xc0\x04\0\0\0\x01\0\0\0\0\0\0\0", 16)};
    // Its name ends off the alignment of 8 (12 + 6 bytes), and so its contents start off it.
    const ElfNote otherOwner{std::string("Other", 6), NT_GNU_BUILD_ID, "not the build id"};
    // Its contents end off the alignment of 8 (16 + 10 bytes), and so the next note starts off it.
    const ElfNote goldVersion{gnu, NT_GNU_GOLD_VERSION, std::string("gold 1.16", 10)};
    // A file made to stall the reader: note segments longer than what is read of each.
    const ElfNote largeNote{std::string("Other", 6), 1, std::string(70000, 'x')};
    const NoteSegment large{{largeNote}};
    const struct Case {
        const char* name;
        std::vector<NoteSegment> segments;
        std::string expected;
        size_t cut = 0;  // bytes cut off the file's end
        unsigned char elfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    } cases[] = {
        {"alone", {{{buildIdNote}}}, id},
        {"after a note of another owner", {{{otherOwner, abiTag, buildIdNote}}}, id},
        {"in the second note segment", {{{property}, 8}, {{buildIdNote, abiTag}}}, id},
        {"aligned to 8", {{{buildIdNote}, 8}}, id},
        {"aligned to 8, after a note", {{{property, buildIdNote}, 8}}, id},
        // Where the alignments of 4 and 8 part.
        {"aligned to 8, after a name that ends off it", {{{otherOwner, buildIdNote}, 8}}, id},
        {"aligned to 4, after a name that ends off 8", {{{otherOwner, buildIdNote}, 4}}, id},
        {"aligned to 8, after contents that end off it", {{{goldVersion, buildIdNote}, 8}}, id},
        {"aligned to 4, after contents that end off 8", {{{goldVersion, buildIdNote}, 4}}, id},
        {"none", {{{abiTag}}, {{property}, 8}}, ""},
        {"of another owner", {{{otherOwner}}}, ""},
        {"cut short", {{{abiTag, buildIdNote}}}, "", 4},
        {"no notes", {}, ""},
        {"after three large note segments", {large, large, large, {{buildIdNote}}}, id},
        {"after four large note segments: past what is read",
         {large, large, large, large, {{buildIdNote}}},
         ""},
        {"after a large note in its segment: past what is read", {{{largeNote, buildIdNote}}}, ""},
        {"in a note segment that names a size past any file",
         {{{buildIdNote}, 4, 1, UINT64_MAX}, large},
         id},
        {"after a large note segment named a thousand times: past what is read",
         {{{largeNote}, 4, 1000}, {{buildIdNote}}},
         ""},
        {"of the other word size",
         {{{buildIdNote}}},
         "",
         0,
         sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = programWithNotes(c.segments);
        bytes[EI_CLASS] = char(c.elfClass);
        bytes.resize(bytes.size() - c.cut);
        const QString path = dir_.filePath("program");
        writeLockText(path, bytes);
        EXPECT_EQ(app::buildId(QFile::encodeName(path).toStdString()), c.expected);
    }
    EXPECT_EQ(app::buildId(dir_.filePath("missing").toStdString()), "");
}

struct RefusalCase {
    const char* name;
    DataFolderProblem cause;
    bool making;         // else locking
    QString folder;      // the data folder
    std::string reason;  // for standard error
    std::string dialog;  // the dialog's whole text, in English
};

// The dialog's second paragraph, with the advice that fits.
std::string keptThereAnd(const char* advice) { return std::string(kKeptThere) + ' ' + advice; }

// The refusal's line for standard error and the dialog's text name the cause and fit advice.
void expectRefusal(const RefusalCase& c, const app::DataFolderRefusal& refusal) {
    EXPECT_EQ(refusal.cause, c.cause) << refusal.problem;
    EXPECT_EQ(refusal.problem, std::string(c.making ? "cannot make" : "cannot lock") +
                                   " the data folder " + c.folder.toStdString() + " (" + c.reason +
                                   ").");
    EXPECT_EQ(refusal.message.toStdString(), c.dialog);
}

// A folder that cannot be used says why, for standard error and in the user's language for the
// dialog, with advice that fits: a file in the way, no permission; nothing is made or lost.
TEST_F(DataFolderLock, AFolderThatCannotBeUsedSaysWhy) {
    ASSERT_TRUE(QFile(dir_.filePath("file")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("locked/nubiglobe.lock")));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("closed")));
    const QFileDevice::Permissions closed =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(dir_.filePath("closed"), closed));
    const std::string d = dir_.path().toStdString();
    const std::string moveIt = keptThereAnd("Move or rename it, then start Nubiglobe again.");
    const std::string writable =
        keptThereAnd("Make sure the folder can be written, then start Nubiglobe again.");
    // Longer than a file name may be.
    const std::string tooLong = d + '/' + std::string(300, 'n');
    const RefusalCase cases[] = {
        {"a file where the folder goes", DataFolderProblem::InTheWay, true,
         QString::fromStdString(d + "/file"), d + "/file is a file, not a folder",
         "The data folder " + d + "/file cannot be created. " + d +
             "/file is a file, not a folder.\n\n" + moveIt},
        {"a file where a folder above it goes", DataFolderProblem::InTheWay, true,
         QString::fromStdString(d + "/file/data"), d + "/file is a file, not a folder",
         "The data folder " + d + "/file/data cannot be created. " + d +
             "/file is a file, not a folder.\n\n" + moveIt},
        {"a folder where its lock goes", DataFolderProblem::InTheWay, false,
         QString::fromStdString(d + "/locked"),
         d + "/locked/nubiglobe.lock, where its lock file goes, is not a file",
         "The data folder " + d + "/locked cannot be locked. " + d +
             "/locked/nubiglobe.lock, where its lock file goes, is not a file.\n\n" + moveIt},
        {"no permission to make it", DataFolderProblem::NoPermission, true,
         QString::fromStdString(d + "/closed/data"), "no permission to write in " + d + "/closed",
         "The data folder " + d + "/closed/data cannot be created. There is no permission to " +
             "write in " + d + "/closed.\n\n" + writable},
        {"no permission to write its lock", DataFolderProblem::NoPermission, false,
         QString::fromStdString(d + "/closed"), "no permission to write in " + d + "/closed",
         "The data folder " + d + "/closed cannot be locked. There is no permission to write " +
             "in " + d + "/closed.\n\n" + writable},
        {"an error of another kind", DataFolderProblem::Other, true,
         QString::fromStdString(tooLong + "/data"), tooLong + ": File name too long",
         "The data folder " + tooLong + "/data cannot be created. The system reports an error " +
             "for " + tooLong + ": File name too long.\n\n" + writable},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        app::DataFolderRefusal refusal;
        {
            testsupport::PermissionsHonoured honoured;
            ASSERT_TRUE(honoured.honoured());
            EXPECT_FALSE(app::lockDataFolder(c.folder.toStdString(), &refusal));
        }
        expectRefusal(c, refusal);
    }
    EXPECT_FALSE(QFile::exists(dir_.filePath("closed/data")));
    EXPECT_FALSE(QFile::exists(dir_.filePath("closed/nubiglobe.lock")));
    QFile::setPermissions(dir_.filePath("closed"), closed | QFileDevice::WriteOwner);
}

// A left-over lock file that may not be removed (another user's, in a folder of theirs that
// others may write in but not clear, as /tmp) is told with its path; it stays. Only root can
// give a file away.
TEST_F(DataFolderLock, ALeftOverLockThatCannotBeRemovedSaysSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    const QString folder = dir_.filePath("shared");
    const QString lockPath = folder + "/nubiglobe.lock";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string leftOver = endedProcessLockText();
    writeLockText(lockPath, leftOver);
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(lockPath).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const RefusalCase c = {
        "another user's left-over lock",
        DataFolderProblem::NoPermission,
        false,
        folder,
        ("no permission to remove its left-over lock file " + lockPath).toStdString(),
        ("The data folder " + folder + " cannot be locked. There is no permission to remove " +
         "its leftover lock file " + lockPath + ".\n\n")
                .toStdString() +
            keptThereAnd("Have the file removed by its owner or an administrator, then start "
                         "Nubiglobe again.")};
    app::DataFolderRefusal refusal;
    {
        testsupport::PermissionsHonoured honoured;
        ASSERT_TRUE(honoured.honoured());
        EXPECT_FALSE(app::lockDataFolder(folder.toStdString(), &refusal));
    }
    expectRefusal(c, refusal);
    EXPECT_EQ(lockTextAt(lockPath), leftOver);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"nubiglobe.lock"});
}

// A disk that is full, or mounted read-only, says so: a real one, a small tmpfs (mounting it
// needs root, as CI has).
TEST_F(DataFolderLock, AFullOrReadOnlyDiskSaysSo) {
    testsupport::SmallDisk full(dir_.filePath("full").toStdString(), {"data"});
    if (!full.mounted()) GTEST_SKIP() << full.error();
    ASSERT_TRUE(full.fill());
    testsupport::SmallDisk readOnly(dir_.filePath("ro").toStdString(), {"data"});
    ASSERT_TRUE(readOnly.makeReadOnly());
    const std::string d = dir_.path().toStdString();
    const RefusalCase cases[] = {
        {"full", DataFolderProblem::NoSpace, false, QString::fromStdString(d + "/full/data"),
         "no space left on its disk",
         "The data folder " + d + "/full/data cannot be locked. There is no space left on its " +
             "disk.\n\n" +
             keptThereAnd("Free some space on the disk, then start Nubiglobe again.")},
        {"read-only", DataFolderProblem::ReadOnly, false, QString::fromStdString(d + "/ro/data"),
         d + "/ro/data is on a read-only disk",
         "The data folder " + d + "/ro/data cannot be locked. " + d +
             "/ro/data is on a read-only disk.\n\n" +
             keptThereAnd("Make sure the disk can be written, then start Nubiglobe again.")},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        app::DataFolderRefusal refusal;
        EXPECT_FALSE(app::lockDataFolder(c.folder.toStdString(), &refusal));
        expectRefusal(c, refusal);
        EXPECT_EQ(QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0)
            << "nothing left behind";
    }
}

app::LockFileInfo lockInfo(long long pid, std::string application = {}, std::string host = {},
                           std::string machineId = {}, std::string bootId = {}) {
    app::LockFileInfo info;
    info.pid = pid;
    info.application = std::move(application);
    info.host = std::move(host);
    info.machineId = std::move(machineId);
    info.bootId = std::move(bootId);
    return info;
}

// The lock file's text: what QLockFile writes and reads, read by the same rule; a text that
// names no process is no lock's.
TEST_F(DataFolderLock, ALockFilesTextNamesItsProcess) {
    const struct Case {
        const char* text;
        std::optional<app::LockFileInfo> info;
    } cases[] = {
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"nubiglobe\n42\n", std::nullopt},
        {"-5\n", std::nullopt},
        {"0\n", std::nullopt},
        {" 42\n", std::nullopt},
        {"42x\n", std::nullopt},
        {"1234567890123456789\n", std::nullopt},  // past a long long's 18 safe digits
        {"42", lockInfo(42)},
        {"42\nnubiglobe\n", lockInfo(42, "nubiglobe")},
        {"42\nnubiglobe\nhost\nmachine\nboot\n",
         lockInfo(42, "nubiglobe", "host", "machine", "boot")},
        {"123456789012345678\na\nb\nc\nd\nmore\n",
         lockInfo(123456789012345678, "a", "b", "c", "d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto info = app::readLockFileInfo(c.text);
        EXPECT_EQ(info, c.info);
        if (info) {
            EXPECT_EQ(app::readLockFileInfo(app::lockFileText(*info)), info);
        }
    }
}

// The lock removes its own file only: a file another process put in its place stays.
TEST_F(DataFolderLock, TheLockRemovesOnlyItsOwnFile) {
    const QString lockPath = dir_.filePath("nubiglobe.lock");
    app::DataFolderRefusal refusal;
    auto lock = app::lockDataFolder(dir_.path().toStdString(), &refusal);
    ASSERT_TRUE(lock) << refusal.problem;
    ASSERT_TRUE(QFile::rename(lockPath, dir_.filePath("moved")));
    writeLockText(lockPath, "another's\n");
    lock.reset();
    EXPECT_EQ(lockTextAt(lockPath), "another's\n");
}

// The end of a process that holds the lock, however it comes: a quit that does not end by its
// deadline is ended there (with the end status: 1 when the quit lost data), and an exit that
// skips the lock's owner (Qt's, when the display goes) removes the lock too; a lock file of
// another process stays.
TEST_F(DataFolderLock, EveryEndOfTheProcessRemovesItsOwnLock) {
    struct Case {
        const char* name;
        bool ownLock;
        bool hangs;  // else exit(1)
        int endStatus = 0;
    };
    const Case cases[] = {{"a hung quit", true, true},
                          {"a hung quit that lost data", true, true, 1},
                          {"an exit past the lock's owner", true, false},
                          {"another process's lock", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lock = dir_.filePath("nubiglobe.lock").toStdString();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child: its lock file, then the end under test. Plain calls only.
            FILE* file = std::fopen(lock.c_str(), "w");
            if (!file) std::_Exit(90);
            std::fprintf(file, "%lld\nnubiglobe\nhost\n",
                         c.ownLock ? (long long)::getpid() : (long long)::getppid());
            std::fclose(file);
            app::removeLockFileAtExit(lock);
            if (!c.hangs) std::exit(1);
            app::setEndStatus(c.endStatus);
            app::endProcessWithin(0.2);
            for (;;) ::pause();
        }
        int status = 0;
        pid_t ended = 0;
        // A hang guard far above the deadline.
        for (int i = 0; i < 3000 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
            ::usleep(10000);
        if (ended == 0) ::kill(child, SIGKILL);
        ASSERT_EQ(ended, child) << "the child did not end";
        ASSERT_TRUE(WIFEXITED(status));
        if (c.hangs) {
            EXPECT_EQ(WEXITSTATUS(status), c.endStatus);
        }
        EXPECT_EQ(QFile::exists(dir_.filePath("nubiglobe.lock")), !c.ownLock);
        QFile::remove(dir_.filePath("nubiglobe.lock"));
    }
}

}  // namespace
