#pragma once
// A temporary home for the model tests: Caches and Documents in a fresh folder, resources at
// the source tree's resources/ (where the build puts the seed database), settings in a file
// of their own. The paths are restored when the fixture ends.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace modeltest {

inline std::string sourceResources() { return std::string(NUBI_SOURCE_DIR) + "/resources"; }

inline std::string seedPath() {
    return sourceResources() + "/OmbreloBaseResources.bundle/pluviDB.sqlite";
}

class TemporaryHome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::paths::setCachesDirectory(path("Caches"));
        platform::paths::setDocumentsDirectory(path("Documents"));
        platform::paths::setResourcesDirectory(sourceResources());
        defaults = std::make_unique<platform::UserDefaults>(settingsPath());
    }
    void TearDown() override {
        platform::paths::setCachesDirectory("");
        platform::paths::setDocumentsDirectory("");
        platform::paths::setResourcesDirectory("");
    }

    std::string path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string settingsPath() const { return path("Preferences/settings.plist"); }

    QTemporaryDir dir;
    std::unique_ptr<platform::UserDefaults> defaults;
};

}  // namespace modeltest
