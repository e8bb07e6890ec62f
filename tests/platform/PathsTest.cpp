/*
 * Checks which folders the platform layer answers for documents, caches and resources, depending
 * on overrides set in the program, environment variables and the executable's place, and how it
 * joins path pieces. Overrides and environment variables belong to the whole process, so a test
 * that changes one clears or restores it before it ends; an empty string ends an override. Scratch
 * folders carry the process id and are removed again at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Paths.h"

using namespace platform;

namespace {

// A folder name of this test process, so that two runs on one machine never meet.
std::string scratch(const std::string& name) { return name + "_" + std::to_string(::getpid()); }

}  // namespace

TEST(Paths, OverridesAreCreatedAndRestored) {
    // The folder lies two levels below the temporary folder, so setting it has to create the
    // missing parent as well.
    auto dir = std::filesystem::temp_directory_path() / scratch("nubi_paths_test") / "docs";
    std::filesystem::remove_all(dir.parent_path());
    paths::setDocumentsDirectory(dir.string());
    EXPECT_EQ(paths::documentsDirectory(), dir.string());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    paths::setDocumentsDirectory("");
    // Only a difference can be checked here, because the default folder depends on the user's
    // environment.
    EXPECT_NE(paths::documentsDirectory(), dir.string());
    std::filesystem::remove_all(dir.parent_path());
}

TEST(Paths, ResourcesFoundFromTheBuildTree) {
    EXPECT_TRUE(std::filesystem::is_directory(paths::resourcesDirectory()))
        << paths::resourcesDirectory();
}

// Where the resources are found for an executable: an installed app beside its prefix's
// share/nubiglobe/resources, a build tree anywhere (however deep, in or out of the source
// tree) at the source tree's resources/, an app bundle in its own resources/.
TEST(Paths, ResourcesFoundForTheExecutablesPlace) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / scratch("nubi_paths_resources");
    fs::remove_all(root);
    const fs::path installed = root / "usr/share/nubiglobe/resources";
    const fs::path bundle = root / "bundle/resources";
    const fs::path deepBuild = root / "a/b/c/d/e/build/tests";
    // usr/bin stays empty: it only gives the lookup a real starting point, from which
    // ../share/nubiglobe/resources is found.
    for (const fs::path& p : {installed, bundle, deepBuild, root / "usr/bin"})
        fs::create_directories(p);
    // Both sides are compared in canonical form, since the temporary folder may itself be reached
    // through a symbolic link.
    const std::string sourceResources =
        fs::weakly_canonical(fs::path(NUBI_SOURCE_DIR) / "resources").string();
    EXPECT_EQ(paths::resourcesDirectoryFor((root / "usr/bin").string()),
              fs::weakly_canonical(installed).string());
    EXPECT_EQ(paths::resourcesDirectoryFor((root / "bundle").string()),
              fs::weakly_canonical(bundle).string());
    EXPECT_EQ(paths::resourcesDirectoryFor(deepBuild.string()), sourceResources);
    // An unknown executable folder, given as an empty string, ends at the source tree just as a
    // build folder does.
    EXPECT_EQ(paths::resourcesDirectoryFor(""), sourceResources);
    fs::remove_all(root);
}

// The environment names another folder, an override in the program beats both.
TEST(Paths, ResourcesFromTheEnvironmentAndOverride) {
    ASSERT_EQ(setenv("NUBI_RESOURCES_DIR", "/elsewhere/resources", 1), 0);
    // The folder does not exist, so the variable's value has to come back as it is, without a
    // check on disk.
    EXPECT_EQ(paths::resourcesDirectory(), "/elsewhere/resources");
    paths::setResourcesDirectory("/override");
    EXPECT_EQ(paths::resourcesDirectory(), "/override");
    paths::setResourcesDirectory("");
    unsetenv("NUBI_RESOURCES_DIR");
    EXPECT_NE(paths::resourcesDirectory(), "/elsewhere/resources");
}

// The user folders follow the XDG variables, with their defaults under the home folder; the
// program's own variables come first.
TEST(Paths, UserFoldersFollowTheXdgVariables) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / scratch("nubi_paths_xdg");
    fs::remove_all(root);
    // The value is copied into a string because a later setenv may invalidate the pointer from
    // getenv. An empty optional keeps "not set" apart from "set to nothing".
    auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto home = saved("HOME"), data = saved("XDG_DATA_HOME"), cache = saved("XDG_CACHE_HOME");
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    EXPECT_EQ(paths::documentsDirectory(), (root / "data/nubiglobe/Documents").string());
    EXPECT_EQ(paths::cachesDirectory(), (root / "cache/nubiglobe").string());
    // Asking for the caches folder also creates it.
    EXPECT_TRUE(fs::is_directory(root / "cache/nubiglobe"));
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(paths::documentsDirectory(),
              (root / "home/.local/share/nubiglobe/Documents").string());
    EXPECT_EQ(paths::cachesDirectory(), (root / "home/.cache/nubiglobe").string());
    setenv("NUBI_CACHES_DIR", (root / "own").c_str(), 1);
    // The program's own variable names the final folder: no nubiglobe is appended, unlike under
    // XDG_CACHE_HOME.
    EXPECT_EQ(paths::cachesDirectory(), (root / "own").string());
    unsetenv("NUBI_CACHES_DIR");
    auto restore = [](const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    };
    restore("HOME", home);
    restore("XDG_DATA_HOME", data);
    restore("XDG_CACHE_HOME", cache);
    fs::remove_all(root);
}

TEST(Paths, Join) {
    // Exactly one slash ends up between the parts, and an empty first part adds none, so "b" does
    // not turn into the absolute "/b".
    EXPECT_EQ(paths::join("a", "b"), "a/b");
    EXPECT_EQ(paths::join("a/", "b"), "a/b");
    EXPECT_EQ(paths::join("", "b"), "b");
}

TEST(Paths, TheDataFolderHoldsDocuments) {
    auto dir = std::filesystem::temp_directory_path() / scratch("nubi_paths_data") / "home";
    // The trailing slash matters: the plain parent of "home/Documents/" is "home/Documents", while
    // the answer has to be "home" for both spellings.
    for (const char* documents : {"Documents", "Documents/"}) {
        paths::setDocumentsDirectory((dir / documents).string());
        EXPECT_EQ(paths::applicationDataDirectory(), dir.string()) << documents;
    }
    paths::setDocumentsDirectory("");
    std::filesystem::remove_all(dir.parent_path());
}
