/*
 * Gives tests real disk and permission failures instead of simulated ones. SmallDisk mounts a tiny
 * tmpfs that a test can then fill or turn read-only, and detaches it on destruction.
 * PermissionsHonoured lowers the calling thread's effective capabilities for its own lifetime, so
 * file mode bits apply even to root. honouringPermissions does the same for a child program by
 * wrapping its command line in setpriv.
 */
#include "tests/support/DiskFaults.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace testsupport {
namespace {

// All three capability numbers are below 32, so their bits sit in data[0] of the two-element set.
constexpr std::uint32_t kPermissionOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// The calling thread's capabilities (the raw calls: libcap is not among the build's packages).
bool threadCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}
bool setThreadCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

SmallDisk::SmallDisk(std::string path, const std::vector<std::string>& folders)
    : path_(std::move(path)) {
    std::error_code ignored;
    std::filesystem::create_directories(path_, ignored);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0) {
        error_ = "cannot mount a tmpfs at " + path_ + ": " + std::strerror(errno) +
                 " (mounting needs root)";
        return;
    }
    // Created only after the mount, which would otherwise hide them.
    for (const std::string& folder : folders)
        std::filesystem::create_directories(path_ + "/" + folder, ignored);
}

SmallDisk::~SmallDisk() {
    // Detached: a file a failed test left open must not keep the mount.
    if (mounted()) ::umount2(path_.c_str(), MNT_DETACH);
}

bool SmallDisk::fill() {
    if (!mounted()) return false;
    const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    static const char block[4096] = {};
    ssize_t written = 0;
    // At 64k, at most 16 blocks of 4096 bytes fit; the filler stays behind, so the disk remains
    // full.
    while ((written = ::write(fd, block, sizeof block)) > 0) {
    }
    // Tested before close, which may overwrite errno.
    const bool full = written < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}

// A remount replaces the flags, so nosuid and nodev are repeated. It fails while a file there is
// open for writing.
bool SmallDisk::makeReadOnly() {
    return mounted() && ::mount("tmpfs", path_.c_str(), "tmpfs",
                                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

PermissionsHonoured::PermissionsHonoured() {
    __user_cap_data_struct data[2] = {};
    if (!threadCapabilities(data)) return;
    if (!(data[0].effective & kPermissionOverrides)) {
        honoured_ = true;
        return;
    }
    // Only the effective set shrinks; the permitted set keeps the bits, which lets the destructor
    // raise them again. Destroy the object on the thread that built it.
    data[0].effective &= ~kPermissionOverrides;
    restore_ = honoured_ = setThreadCapabilities(data);
}

PermissionsHonoured::~PermissionsHonoured() {
    if (!restore_) return;
    __user_cap_data_struct data[2] = {};
    if (!threadCapabilities(data)) return;
    data[0].effective |= kPermissionOverrides & data[0].permitted;
    setThreadCapabilities(data);
}

std::vector<std::string> honouringPermissions(const std::string& program,
                                              const std::vector<std::string>& arguments) {
    // For root, exec rebuilds the permitted set from the inheritable and bounding sets, so both
    // must lose the capabilities.
    std::vector<std::string> command = {
        "setpriv", "--inh-caps=-dac_override,-dac_read_search,-fowner",
        "--bounding-set=-dac_override,-dac_read_search,-fowner", "--", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace testsupport
