#pragma once
// The app's data folder (the one that holds Documents, the settings and the preferences) is
// used by one process at a time, by the lock file "nubiglobe.lock" in it: a second instance
// would share the settings, the databases and the caches.
//
// The file reads as QLockFile writes it (process id, program name, host, machine id and boot
// id, a line each) and is held as QLockFile holds it, by flock() for as long as its process
// runs: builds that take the folder through QLockFile and this one keep each other out. A lock
// file that nobody holds is left over (a crash; a power cut that kept the name but not the
// text; a file of something else) and is taken over, whatever it says.
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The data folder's lock, held by this process until it is destroyed, which removes the file.
class DataFolderLock {
public:
    // Takes over `fd`, open on the file named `path`.
    DataFolderLock(std::string path, int fd);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    const std::string& fileName() const { return path_; }

private:
    std::string path_;
    int fd_;
};

// What a lock file says about the process that made it.
struct LockFileInfo {
    long long pid = 0;
    std::string application;  // the program's file name
    std::string host;
    std::string machineId;
    std::string bootId;
    bool operator==(const LockFileInfo&) const = default;
};

// The lock file's text (`info`'s fields hold no line breaks).
std::string lockFileText(const LockFileInfo& info);
// What a lock file's text says; null when it names no process (empty, cut short, garbage).
std::optional<LockFileInfo> readLockFileInfo(std::string_view text);

// The build id the linker writes into the program file `path` (its GNU build-id note): the same
// in every copy of one build, another in every other build. Empty when the file has none, is no
// program of this machine's word size, or cannot be read.
std::string buildId(const std::string& path);

// Whether the process `pid` runs the program file `program`: that file (started by any name, a
// hard or a symbolic link to it) or a copy of it, the same build by the build id the linker
// wrote into it, whatever the copy is named. False when that cannot be read (another user's
// process, no /proc).
bool runsProgram(long long pid, const std::string& program);

// Why the data folder cannot be used.
enum class DataFolderProblem {
    HeldByApp,        // a running app holds it: a start hands over to that app
    AppNotAnswering,  // a running app holds it, but takes no hand-over (stopped or hung)
    InTheWay,         // a file where the folder goes, or something other than a file at the lock's
    NoPermission,     // to make the folder, to write the lock, or to remove a left-over lock
    ReadOnly,         // its disk is mounted read-only
    NoSpace,          // its disk is full
    HeldByOther,      // a process that is no running app holds the lock file
    Other,            // another error of the system, told as the system tells it
};

struct DataFolderRefusal {
    DataFolderProblem cause = DataFolderProblem::Other;
    // For standard error, in English: the folder, and the path and the error concerned.
    std::string problem;
    // For the start-failure dialog, in the user's language: what happened and what to do.
    QString message;
    // The process that holds it (HeldByApp, AppNotAnswering).
    std::optional<LockFileInfo> holder;
};

// Takes `folder` (made when missing) for this process. Null when it cannot, with why in
// `refusal`.
std::unique_ptr<DataFolderLock> lockDataFolder(const std::string& folder,
                                               DataFolderRefusal* refusal);

// The refusal of a start whose data folder `folder` the app `holder` holds, which takes no
// hand-over.
DataFolderRefusal notAnsweringRefusal(const std::string& folder, const LockFileInfo& holder);

}  // namespace app
