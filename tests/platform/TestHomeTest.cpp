#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <string>

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestHome.h"

namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// The user's home as the system knows it, whatever HOME says.
fs::path userHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

}  // namespace

// Tests that use the standard user defaults, documents or caches (the screens', the root's, the
// app the window tests start) keep them in the test program's own temporary home, so that
// running the tests never changes the developer's settings nor sees what they hold.
TEST(TestHome, TheStandardPerUserFilesLieInTheProgramsOwnTemporaryHome) {
    const fs::path home = testsupport::testHome();
    EXPECT_TRUE(!home.empty() && fs::is_directory(home)) << "no home of the program's own";
    const fs::path user = userHome();
    ASSERT_FALSE(user.empty());
    EXPECT_NE(home.lexically_normal(), user.lexically_normal());
    const bool homeInUsers = !home.empty() && inside(home, user);  // a TMPDIR there

    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"standard user defaults", platform::UserDefaults::standardFilePath()},
        {"documents", platform::paths::documentsDirectory()},
        {"caches", platform::paths::cachesDirectory()},
        {"data folder", platform::paths::applicationDataDirectory()},
        {"settings",
         QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()},
        {"data",
         QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()},
        {"cache",
         QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString()},
        {"home", QDir::homePath().toStdString()},
    };
    for (const auto& c : cases) {
        if (!home.empty()) {
            EXPECT_TRUE(c.path == home.string() || inside(c.path, home))
                << c.what << ": " << c.path;
        }
        if (!homeInUsers) {
            EXPECT_FALSE(inside(c.path, user)) << c.what << " in the user's home: " << c.path;
        }
    }
}
