#pragma once
// Disks that fail as real ones do, for tests of what the app tells the user: a small memory
// disk (tmpfs) mounted in a test's folder, filled to the last byte or made read-only, and a
// thread for which file permissions hold also when the tests run as root (CI does), whom they
// otherwise do not stop.
#include <string>
#include <vector>

namespace testsupport {

// A 64 KiB tmpfs mounted at `path` (made when missing) with `folders` made in it; unmounted
// when the object goes. Mounting needs root: `error()` says why it failed otherwise.
class SmallDisk {
public:
    SmallDisk(std::string path, const std::vector<std::string>& folders);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Fills it with a file until no byte is left; whether it is full.
    bool fill();
    // Mounts it again, read-only; whether that worked.
    bool makeReadOnly();

private:
    std::string path_;
    std::string error_;
};

// While it lives, the calling thread (and only it) honours file permissions as any user does:
// its effective capabilities lose the overrides of file permissions (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, and CAP_FOWNER for the folders whose files only their owners remove). A
// process the test starts gets the same through honouringPermissions().
class PermissionsHonoured {
public:
    PermissionsHonoured();
    ~PermissionsHonoured();
    PermissionsHonoured(const PermissionsHonoured&) = delete;
    PermissionsHonoured& operator=(const PermissionsHonoured&) = delete;

    // Whether the thread honours them now.
    bool honoured() const { return honoured_; }

private:
    bool restore_ = false;
    bool honoured_ = false;
};

// The program and the arguments that start `program` with `arguments` so that it honours file
// permissions also as root (util-linux's setpriv drops the overrides).
std::vector<std::string> honouringPermissions(const std::string& program,
                                              const std::vector<std::string>& arguments);

}  // namespace testsupport
