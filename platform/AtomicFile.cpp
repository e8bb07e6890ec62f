/*
 * Replaces and reads whole files through POSIX calls, reporting failures as errors with Cocoa
 * codes. Writing goes through create, write, flush, close and rename in that order; a failure in
 * one of them returns before the target is replaced. Reading checks the type and size first, then
 * applies the limit again to the bytes that arrive.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/CocoaErrors.h"
#include "platform/FileDescriptor.h"

namespace platform {
namespace {

// The errno value is a parameter because some checks fail without a failed call and supply their
// own, such as EFBIG.
Error fileError(long code, const std::string& path, const std::string& what, int err) {
    return Error{kCocoaErrorDomain, code, what + " \"" + path + "\": " + std::strerror(err)};
}

// Permission failures and read-only file systems share one code; others, such as a full disk,
// become the unknown error.
long writeCode(int err) {
    return (err == EACCES || err == EPERM || err == EROFS) ? kFileWriteNoPermissionError
                                                           : kFileWriteUnknownError;
}

}  // namespace

Status writeFileAtomically(const std::string& path, std::string_view bytes) {
    const std::filesystem::path target(path);
    std::string dir = target.parent_path().string();
    // A bare file name has no parent path, so the folder to sync is the current one.
    if (dir.empty()) dir = ".";
    // Same folder, because rename cannot cross file systems. For /a/b.json the template is
    // /a/.b.json.XXXXXX; mkstemp replaces the X's in place, so temp then holds the real name.
    std::string temp =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkstemp(temp.data()));
    if (fd.get() < 0)
        return fileError(writeCode(errno), path, "Could not create a file beside", errno);

    // Removes the temporary on every failure path.
    struct TempGuard {
        std::string path;
        bool keep = false;
        ~TempGuard() {
            if (!keep) ::unlink(path.c_str());
        }
    } guard{temp};

    // mkstemp makes 0600 files; settings and caches are ordinary user files.
    ::fchmod(fd.get(), 0644);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop advances by n. Empty input skips
        // the loop and produces an empty file.
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileError(writeCode(errno), path, "Could not write", errno);
        }
        p += n;
        left -= size_t(n);
    }
    if (::fsync(fd.get()) != 0) return fileError(writeCode(errno), path, "Could not flush", errno);
    // Closed explicitly so that a failure here still prevents the rename.
    if (::close(fd.release()) != 0)
        return fileError(writeCode(errno), path, "Could not close", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fileError(writeCode(errno), path, "Could not replace", errno);
    guard.keep = true;
    // Make the rename itself durable.
    FileDescriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return {};
}

Result<std::string> readWholeFile(const std::string& path, size_t maxBytes) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing file gets its own code, so callers can tell it from one that cannot be opened.
        const int err = errno;
        return fileError(err == ENOENT ? kFileReadNoSuchFileError : kFileReadUnknownError, path,
                         "Could not open", err);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fileError(kFileReadUnknownError, path, "Could not read", errno);
    if (!S_ISREG(info.st_mode)) return fileError(kFileReadUnknownError, path, "Not a file", EISDIR);
    if (size_t(info.st_size) > maxBytes)
        return fileError(kFileReadTooLargeError, path, "Too large to read", EFBIG);
    std::string bytes;
    bytes.reserve(size_t(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileError(kFileReadUnknownError, path, "Could not read", errno);
        }
        if (n == 0) break;
        // The file may grow after fstat, so the limit is checked before each append; exactly
        // maxBytes is still accepted.
        if (bytes.size() + size_t(n) > maxBytes)
            return fileError(kFileReadTooLargeError, path, "Too large to read", EFBIG);
        bytes.append(buffer, size_t(n));
    }
    return bytes;
}

}  // namespace platform
