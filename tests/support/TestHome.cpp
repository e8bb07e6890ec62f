#include "tests/support/TestHome.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHomeVariable = "NUBI_TEST_HOME";

// Made on first use: enterTestHome() runs before the program's other static objects are made.
std::string& homeFolder() {
    static std::string folder;
    return folder;
}
pid_t owner = 0;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

// Only the process that made the home removes it: a forked death test that calls exit() runs
// the same exit handlers.
void removeHome() {
    if (getpid() != owner) return;
    std::error_code ec;
    fs::remove_all(homeFolder(), ec);
}

}  // namespace

void enterTestHome() {
    std::string& home = homeFolder();
    if (!home.empty()) return;
    const std::string inherited = env(kHomeVariable);
    std::error_code ec;
    if (!inherited.empty() && fs::is_directory(inherited, ec)) {
        home = inherited;
        return;
    }

    const std::string userHome = env("HOME");
    const std::string userCache =
        env("XDG_CACHE_HOME").empty() ? userHome + "/.cache" : env("XDG_CACHE_HOME");
    // Two things stay with the user: Mesa's shader cache (the folder Mesa adds its own to),
    // which holds only compiled shaders keyed by their source and the driver (a cold one makes
    // the GL tests half again slower), and the X server's cookie, which Xlib finds through HOME
    // when XAUTHORITY is not set.
    if (env("MESA_SHADER_CACHE_DIR").empty() && env("MESA_GLSL_CACHE_DIR").empty() &&
        !userHome.empty())
        set("MESA_SHADER_CACHE_DIR", userCache);
    if (env("XAUTHORITY").empty() && !userHome.empty() && fs::exists(userHome + "/.Xauthority", ec))
        set("XAUTHORITY", userHome + "/.Xauthority");

    fs::path temporary = fs::temp_directory_path(ec);
    if (ec) temporary = "/tmp";
    std::string made = (temporary / "nubi-test-home-XXXXXX").string();
    if (!mkdtemp(made.data())) {
        std::perror("cannot make the tests' home folder");
        std::abort();
    }
    home = made;
    owner = getpid();
    std::atexit(removeHome);

    set(kHomeVariable, home);
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + "/.config");
    set("XDG_DATA_HOME", home + "/.local/share");
    set("XDG_CACHE_HOME", home + "/.cache");
    set("XDG_STATE_HOME", home + "/.local/state");
    unsetenv("NUBI_DOCUMENTS_DIR");
    unsetenv("NUBI_CACHES_DIR");
}

const std::string& testHome() { return homeFolder(); }

}  // namespace testsupport
