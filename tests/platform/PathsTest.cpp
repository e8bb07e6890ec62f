#include <gtest/gtest.h>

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

TEST(Paths, Join) {
    EXPECT_EQ(paths::join("a", "b"), "a/b");
    EXPECT_EQ(paths::join("a/", "b"), "a/b");
    EXPECT_EQ(paths::join("", "b"), "b");
}

TEST(Paths, TheDataFolderHoldsDocuments) {
    auto dir = std::filesystem::temp_directory_path() / "nubi_paths_data" / "home";
    for (const char* documents : {"Documents", "Documents/"}) {
        paths::setDocumentsDirectory((dir / documents).string());
        EXPECT_EQ(paths::applicationDataDirectory(), dir.string()) << documents;
    }
    paths::setDocumentsDirectory("");
    std::filesystem::remove_all(dir.parent_path());
}
