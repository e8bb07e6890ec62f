#include "app/delegate/DataFolderLock.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

#include "app/strings/LocalizedStrings.h"
#include "platform/FileDescriptor.h"

namespace app {
namespace {

using platform::FileDescriptor;

constexpr char kLockFileName[] = "nubiglobe.lock";
// Far above any lock file's text: the rest of a larger file is not read.
constexpr size_t kLockTextLimit = 4096;
// A held lock file that names no process may be another start's (of a build that names the
// file before it writes it) between the two: it is read again for this long.
constexpr int kUnwrittenChecks = 10;
constexpr auto kUnwrittenPause = std::chrono::milliseconds(50);
// Rounds of making the lock and clearing a left-over one before giving up on a name that
// keeps coming back.
constexpr int kLockRounds = 8;
// Far above any program's notes: the rest of a larger note segment is not read, and no more
// than this many bytes of notes in all, however many segments a file made to stall us names.
constexpr size_t kNotesLimit = 64 * 1024;
constexpr size_t kAllNotesLimit = 4 * kNotesLimit;

struct Failure {
    Failure(DataFolderProblem cause, std::string path, int error = 0, bool removing = false)
        : cause(cause), path(std::move(path)), error(error), removing(removing) {}
    DataFolderProblem cause;
    std::string path;  // what the cause concerns
    int error;
    bool removing;                       // a left-over lock file that could not be removed
    std::optional<LockFileInfo> holder;  // HeldByApp
};

DataFolderProblem causeOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return DataFolderProblem::NoPermission;
        case EROFS:
            return DataFolderProblem::ReadOnly;
        case ENOSPC:
        case EDQUOT:
            return DataFolderProblem::NoSpace;
        case ENOTDIR:
        case EEXIST:
            return DataFolderProblem::InTheWay;
        default:
            return DataFolderProblem::Other;
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes `folder` and the folders above it that are missing.
std::optional<Failure> makeFolder(const std::string& folder) {
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string path = folder.substr(0, end);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) return Failure{causeOf(errno), path, errno};
            // Another process may make it at the same time.
            if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
                // Permission is the folder's above, where the new one goes.
                const DataFolderProblem cause = causeOf(errno);
                return Failure{
                    cause, cause == DataFolderProblem::NoPermission ? parentOf(path) : path, errno};
            }
            if (::stat(path.c_str(), &info) != 0) return Failure{causeOf(errno), path, errno};
        }
        if (!S_ISDIR(info.st_mode)) return Failure{DataFolderProblem::InTheWay, path, ENOTDIR};
        if (end == std::string::npos) return std::nullopt;
    }
}

// The file name of the program process `pid` runs, as QLockFile takes it (a program replaced
// on disk while it runs keeps its name); null when it cannot be read.
std::optional<std::string> programFileName(const std::string& pid) {
    char exe[4096];
    const ssize_t length = ::readlink(("/proc/" + pid + "/exe").c_str(), exe, sizeof exe - 1);
    if (length <= 0) return std::nullopt;
    std::string path(exe, size_t(length));
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return path.substr(path.find_last_of('/') + 1);
}

// The start of a program's file name the kernel keeps for any process: readable also where
// the program's path is not (another user's process).
constexpr size_t kCommandNameBytes = 15;
std::optional<std::string> commandName(const std::string& pid) {
    FileDescriptor file(::open(("/proc/" + pid + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    char name[64];
    const ssize_t length = ::read(file.get(), name, sizeof name);
    if (length <= 0) return std::nullopt;
    std::string text(name, size_t(length));
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

LockFileInfo thisProcess() {
    LockFileInfo info;
    info.pid = ::getpid();
    // The program's file name, by which a live holder is told from a process of another
    // program that got the number later or that another program's lock names.
    info.application = programFileName("self").value_or(std::string());
    info.host = QSysInfo::machineHostName().toStdString();
    info.machineId = QSysInfo::machineUniqueId().toStdString();
    info.bootId = QSysInfo::bootUniqueId().toStdString();
    return info;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

// Holds `fd` by flock(); another process that looks at the file may hold it for a moment.
bool hold(int fd) {
    for (int check = 0;; ++check) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        // A file system without flock(): the file's text alone tells.
        if (errno != EWOULDBLOCK) return true;
        if (check == kUnwrittenChecks) return false;
        std::this_thread::sleep_for(kUnwrittenPause);
    }
}

// Makes this process's lock file: the file, or the error (EEXIST: the name is taken). The
// file gets its name only when it is written and held, so that no other start sees it empty
// or free; a file system without unnamed files gets the name first, as QLockFile does.
int makeLockFile(const std::string& folder, const std::string& lockPath, int* error) {
    const std::string text = lockFileText(thisProcess());
    FileDescriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (unnamed.get() >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
        // Nobody else can open it yet: only a file system without flock() refuses.
        ::flock(unnamed.get(), LOCK_EX | LOCK_NB);
        if (!writeAll(unnamed.get(), text)) {
            *error = errno;
            return -1;
        }
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, lockPath.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return unnamed.release();
        // Without /proc, or on a file system without links: the older way.
        if (errno != ENOENT && errno != EPERM && errno != EOPNOTSUPP) {
            *error = errno;
            return -1;
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = errno;
        return -1;
    }
    FileDescriptor named(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (named.get() < 0) {
        *error = errno;
        return -1;
    }
    if (!hold(named.get())) {
        *error = EWOULDBLOCK;
    } else if (writeAll(named.get(), text)) {
        return named.release();
    } else {
        *error = errno;
    }
    ::unlink(lockPath.c_str());
    return -1;
}

std::string readText(int fd) {
    std::string text(kLockTextLimit, '\0');
    const ssize_t length = ::pread(fd, text.data(), text.size(), 0);
    text.resize(length > 0 ? size_t(length) : 0);
    return text;
}

// Whether the process `info` names may hold the lock as an app: the file names the program the
// process runs, and that program is this app's. It is this app's when it is this program's file
// or a copy of it, whatever it is named (a copy, a hard link of another name), or another build
// of the app (started from another folder, as a build's and an installed one), by its file
// name. A process on another machine, where this one cannot look, is told by the name the file
// gives. A live process of another program, also one that writes its own name in the same
// format, is not the app: it takes no hand-over and is not waited for.
bool mayHold(const LockFileInfo& info) {
    static const LockFileInfo self = thisProcess();
    const bool otherMachine = !info.host.empty() && info.host != self.host &&
                              (info.machineId.empty() || info.machineId != self.machineId);
    if (otherMachine) return info.application == self.application;
    if (info.pid > 0x7fffffff) return false;
    if (::kill(pid_t(info.pid), 0) != 0 && errno != EPERM) return false;
    const std::string pid = std::to_string(info.pid);
    if (const std::optional<std::string> program = programFileName(pid))
        return *program == info.application &&
               (*program == self.application || runsProgram(info.pid, "/proc/self/exe"));
    if (info.application != self.application) return false;
    if (const std::optional<std::string> command = commandName(pid))
        return *command == self.application.substr(0, kCommandNameBytes);
    // Nothing to tell it by (no /proc): as the file says.
    return true;
}

// Removes the left-over lock file `named` (as lstat saw it), unless another start replaced it
// meanwhile.
std::optional<Failure> removeLeftOver(const std::string& lockPath, const struct stat& named) {
    struct stat now {};
    if (::lstat(lockPath.c_str(), &now) != 0 || !sameFile(now, named)) return std::nullopt;
    if (::unlink(lockPath.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    const int error = errno;
    return Failure{
        causeOf(error) == DataFolderProblem::InTheWay ? DataFolderProblem::Other : causeOf(error),
        lockPath, error, true};
}

// What holds the file at the lock's name: null when nothing does any more (it was left over
// and is removed, or it went), so that the lock may be made again.
std::optional<Failure> clearLeftOver(const std::string& lockPath) {
    struct stat named {};
    if (::lstat(lockPath.c_str(), &named) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return Failure{causeOf(errno), lockPath, errno};
    }
    if (!S_ISREG(named.st_mode)) return Failure{DataFolderProblem::InTheWay, lockPath};
    FileDescriptor file(::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        // No app makes a lock file it cannot read: nobody holds this one.
        if (errno == EACCES) return removeLeftOver(lockPath, named);
        return Failure{causeOf(errno), lockPath, errno};
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !sameFile(opened, named)) return std::nullopt;
    for (int check = 0;; ++check) {
        const bool free = ::flock(file.get(), LOCK_EX | LOCK_NB) == 0;
        const bool flockWorks = free || errno == EWOULDBLOCK;
        // Free, it is left over, whatever it says; held, or where flock() is not to be had,
        // its text tells who holds it.
        if (free) break;
        const std::optional<LockFileInfo> info = readLockFileInfo(readText(file.get()));
        if (info && mayHold(*info)) {
            Failure held(DataFolderProblem::HeldByApp, lockPath);
            held.holder = info;
            return held;
        }
        if (!flockWorks) break;
        if (info || check == kUnwrittenChecks)
            return Failure{DataFolderProblem::HeldByOther, lockPath};
        std::this_thread::sleep_for(kUnwrittenPause);
    }
    // Held by this process now: another start that looks at it meanwhile finds it held, then
    // gone.
    return removeLeftOver(lockPath, opened);
}

// The refusal's line for standard error and its text for the dialog.
void describe(const Failure& failure, const std::string& folder, bool making,
              DataFolderRefusal* refusal) {
    refusal->cause = failure.cause;
    if (failure.cause == DataFolderProblem::HeldByApp) {
        const LockFileInfo& holder = *failure.holder;
        refusal->problem = "nubiglobe is already running as process " + std::to_string(holder.pid) +
                           (holder.host.empty() ? std::string() : " on " + holder.host) +
                           ", with the same data folder (" + folder + "); quit it first.";
        refusal->message = QString::fromStdString(refusal->problem);
        refusal->holder = holder;
        return;
    }
    const QString path = QDir::toNativeSeparators(QString::fromStdString(failure.path));
    // The line in English; the dialog in the user's language.
    const char* description = ::strerrordesc_np(failure.error);
    const std::string system = description ? description : "error " + std::to_string(failure.error);
    std::string reason;
    QString told;
    const char* advice = "Make sure the folder can be written, then start nubiglobe again.";
    switch (failure.cause) {
        case DataFolderProblem::InTheWay:
            reason = making ? failure.path + " is a file, not a folder"
                            : failure.path + ", where its lock file goes, is not a file";
            told = localizedFormat(making ? "%@ is a file, not a folder."
                                          : "%@, where its lock file goes, is not a file.",
                                   {path});
            advice = "Move or rename it, then start nubiglobe again.";
            break;
        case DataFolderProblem::NoPermission:
            reason = (failure.removing ? "no permission to remove its left-over lock file "
                                       : "no permission to write in ") +
                     failure.path;
            told = localizedFormat(
                failure.removing ? "There is no permission to remove its left-over lock file %@."
                                 : "There is no permission to write in %@.",
                {path});
            if (failure.removing)
                advice =
                    "Have the file removed by its owner or an administrator, then start "
                    "nubiglobe again.";
            break;
        case DataFolderProblem::ReadOnly:
            reason = failure.path + " is on a read-only disk";
            told = localizedFormat("%@ is on a read-only disk.", {path});
            advice = "Make sure the disk can be written, then start nubiglobe again.";
            break;
        case DataFolderProblem::NoSpace:
            reason = "no space left on its disk";
            told = localizedString("There is no space left on its disk.");
            advice = "Free some space on the disk, then start nubiglobe again.";
            break;
        case DataFolderProblem::HeldByOther:
            reason = "another program holds its lock file " + failure.path;
            told = localizedFormat("Another program holds its lock file %@.", {path});
            advice = "Quit the program that holds the file, then start nubiglobe again.";
            break;
        case DataFolderProblem::HeldByApp:
        case DataFolderProblem::AppNotAnswering:
        case DataFolderProblem::Other:
            reason = (failure.removing
                          ? "its left-over lock file " + failure.path + " cannot be removed: "
                          : failure.path + ": ") +
                     system;
            told = localizedFormat(failure.removing
                                       ? "Its left-over lock file %@ cannot be removed: %@."
                                       : "The system reports an error for %@: %@.",
                                   {path, QString::fromLocal8Bit(std::strerror(failure.error))});
            break;
    }
    refusal->problem = std::string(making ? "cannot make" : "cannot lock") + " the data folder " +
                       folder + " (" + reason + ").";
    refusal->message =
        localizedFormat(
            making ? "The data folder %@ cannot be made." : "The data folder %@ cannot be locked.",
            {QDir::toNativeSeparators(QString::fromStdString(folder))}) +
        QLatin1Char(' ') + told + QStringLiteral("\n\n") +
        localizedString("nubiglobe keeps its settings, favourites and saved scenes there.") +
        QLatin1Char(' ') + localizedString(advice);
}

}  // namespace

DataFolderLock::DataFolderLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

DataFolderLock::~DataFolderLock() {
    // Only while the name is still this file's: never another process's lock.
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && sameFile(held, named))
        ::unlink(path_.c_str());
    ::close(fd_);
}

std::string lockFileText(const LockFileInfo& info) {
    return std::to_string(info.pid) + '\n' + info.application + '\n' + info.host + '\n' +
           info.machineId + '\n' + info.bootId + '\n';
}

std::optional<LockFileInfo> readLockFileInfo(std::string_view text) {
    std::string_view lines[5];
    for (std::string_view& line : lines) {
        const size_t end = text.find('\n');
        line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    const std::string_view pid = lines[0];
    // Up to 18 digits fit a long long.
    if (pid.empty() || pid.size() > 18 ||
        pid.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    LockFileInfo info;
    for (const char digit : pid) info.pid = info.pid * 10 + (digit - '0');
    if (info.pid <= 0) return std::nullopt;
    info.application = lines[1];
    info.host = lines[2];
    info.machineId = lines[3];
    info.bootId = lines[4];
    return info;
}

std::string buildId(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return {};
    ElfW(Ehdr) header{};
    if (::pread(file.get(), &header, sizeof header, 0) != ssize_t(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_phentsize != sizeof(ElfW(Phdr)))
        return {};
    size_t notesRead = 0;
    for (size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        const off_t at = off_t(header.e_phoff + i * sizeof segment);
        if (::pread(file.get(), &segment, sizeof segment, at) != ssize_t(sizeof segment)) return {};
        if (segment.p_type != PT_NOTE) continue;
        if (notesRead >= kAllNotesLimit) return {};
        std::string notes(std::min<size_t>(segment.p_filesz, kNotesLimit), '\0');
        notesRead += notes.size();
        if (::pread(file.get(), notes.data(), notes.size(), off_t(segment.p_offset)) !=
            ssize_t(notes.size()))
            continue;
        // Each note: its header, then its name and its contents; the contents and the next note
        // start on the segment's alignment, counted from its start (at 8, "GNU" and its zero
        // after the 12-byte header need no padding).
        const size_t align = segment.p_align == 8 ? 8 : 4;
        const auto aligned = [align](size_t n) { return (n + align - 1) / align * align; };
        for (size_t offset = 0; notes.size() - offset >= sizeof(ElfW(Nhdr));) {
            ElfW(Nhdr) note{};
            std::memcpy(&note, notes.data() + offset, sizeof note);
            const size_t name = offset + sizeof note;
            if (note.n_namesz > notes.size() - name) break;
            const size_t contents = aligned(name + note.n_namesz);
            if (contents > notes.size() || note.n_descsz > notes.size() - contents) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == sizeof ELF_NOTE_GNU &&
                std::memcmp(notes.data() + name, ELF_NOTE_GNU, sizeof ELF_NOTE_GNU) == 0)
                return notes.substr(contents, note.n_descsz);
            offset = aligned(contents + note.n_descsz);
            if (offset > notes.size()) break;
        }
    }
    return {};
}

bool runsProgram(long long pid, const std::string& program) {
    if (pid <= 0 || pid > 0x7fffffff) return false;
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    // Its program file itself, by whatever name or link it was started.
    struct stat running {
    }, given{};
    if (::stat(exe.c_str(), &running) != 0 || ::stat(program.c_str(), &given) != 0) return false;
    if (sameFile(running, given)) return true;
    // A copy: the same build.
    const std::string id = buildId(exe);
    return !id.empty() && id == buildId(program);
}

DataFolderRefusal notAnsweringRefusal(const std::string& folder, const LockFileInfo& holder) {
    DataFolderRefusal refusal;
    refusal.cause = DataFolderProblem::AppNotAnswering;
    refusal.holder = holder;
    refusal.problem = "nubiglobe is already running as process " + std::to_string(holder.pid) +
                      ", with the same data folder (" + folder +
                      "), but it does not answer; wait until it answers again, or end that "
                      "process.";
    refusal.message =
        localizedFormat(
            "nubiglobe is already running with the data folder %@, as process %@, "
            "but it does not answer.",
            {QDir::toNativeSeparators(QString::fromStdString(folder)),
             QString::number(holder.pid)}) +
        QStringLiteral("\n\n") +
        localizedString(
            "Wait until it answers again, or end that process, then start nubiglobe again.");
    return refusal;
}

std::unique_ptr<DataFolderLock> lockDataFolder(const std::string& folder,
                                               DataFolderRefusal* refusal) {
    if (const std::optional<Failure> failure = makeFolder(folder)) {
        describe(*failure, folder, true, refusal);
        return nullptr;
    }
    const std::string lockPath = folder + '/' + kLockFileName;
    for (int round = 0; round < kLockRounds; ++round) {
        int error = 0;
        const int fd = makeLockFile(folder, lockPath, &error);
        if (fd >= 0) return std::make_unique<DataFolderLock>(lockPath, fd);
        std::optional<Failure> failure;
        if (error == EWOULDBLOCK)
            failure = Failure{DataFolderProblem::HeldByOther, lockPath};
        else if (error != EEXIST)
            failure = Failure{causeOf(error), folder, error};
        else
            failure = clearLeftOver(lockPath);
        if (failure) {
            describe(*failure, folder, false, refusal);
            return nullptr;
        }
    }
    describe(Failure{DataFolderProblem::HeldByOther, lockPath}, folder, false, refusal);
    return nullptr;
}

}  // namespace app
