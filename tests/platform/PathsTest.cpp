#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Paths.h"

using namespace platform;

TEST(Paths, OverridesAreCreatedAndRestored) {
    auto dir = std::filesystem::temp_directory_path() / "nubi_paths_test" / "docs";
    std::filesystem::remove_all(dir.parent_path());
    paths::setDocumentsDirectory(dir.string());
    EXPECT_EQ(paths::documentsDirectory(), dir.string());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    paths::setDocumentsDirectory("");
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
    const fs::path root = fs::temp_directory_path() / "nubi_paths_resources";
    fs::remove_all(root);
    const fs::path installed = root / "usr/share/nubiglobe/resources";
    const fs::path bundle = root / "bundle/resources";
    const fs::path deepBuild = root / "a/b/c/d/e/build/tests";
    for (const fs::path& p : {installed, bundle, deepBuild, root / "usr/bin"})
        fs::create_directories(p);
    const std::string sourceResources =
        fs::weakly_canonical(fs::path(NUBI_SOURCE_DIR) / "resources").string();
    EXPECT_EQ(paths::resourcesDirectoryFor((root / "usr/bin").string()),
              fs::weakly_canonical(installed).string());
    EXPECT_EQ(paths::resourcesDirectoryFor((root / "bundle").string()),
              fs::weakly_canonical(bundle).string());
    EXPECT_EQ(paths::resourcesDirectoryFor(deepBuild.string()), sourceResources);
    EXPECT_EQ(paths::resourcesDirectoryFor(""), sourceResources);
    fs::remove_all(root);
}

// The environment names another folder, an override in the program beats both.
TEST(Paths, ResourcesFromTheEnvironmentAndOverride) {
    ASSERT_EQ(setenv("NUBI_RESOURCES_DIR", "/elsewhere/resources", 1), 0);
    EXPECT_EQ(paths::resourcesDirectory(), "/elsewhere/resources");
    paths::setResourcesDirectory("/override");
    EXPECT_EQ(paths::resourcesDirectory(), "/override");
    paths::setResourcesDirectory("");
    unsetenv("NUBI_RESOURCES_DIR");
    EXPECT_NE(paths::resourcesDirectory(), "/elsewhere/resources");
}

TEST(Paths, Join) {
    EXPECT_EQ(paths::join("a", "b"), "a/b");
    EXPECT_EQ(paths::join("a/", "b"), "a/b");
    EXPECT_EQ(paths::join("", "b"), "b");
}
