/*
 * Checks how OmbreloBase finds files in its resource bundle. The fixture points the resources
 * directory into a temporary home, and the bundle folder exists there only after a test calls
 * makeBundle, so leaving that call out is how a missing bundle is set up.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ModelTestSupport.h"
#include "model/OmbreloBase.h"

using model::OmbreloBase;

namespace {

struct OmbreloBaseTest : modeltest::TemporaryHome {
    void SetUp() override {
        TemporaryHome::SetUp();
        platform::paths::setResourcesDirectory(path("Resources"));
    }
    void makeBundle() { ASSERT_TRUE(QDir().mkpath(bundle())); }
    QString bundle() const {
        return QString::fromStdString(path("Resources/OmbreloBaseResources.bundle"));
    }
};

}  // namespace

TEST_F(OmbreloBaseTest, PathOfANameInsideTheBundle) {
    makeBundle();
    EXPECT_EQ(OmbreloBase::getMyBundlePathFor(std::string("pluviDB.sqlite")),
              (bundle() + "/pluviDB.sqlite").toStdString());
    EXPECT_EQ(OmbreloBase::getMyBundlePathFor(std::nullopt), std::nullopt);
}

// Without makeBundle the folder is absent. A null name still gives nullopt, a real name throws,
// and the URL lookup reports the same absence as nullopt.
TEST_F(OmbreloBaseTest, MissingBundleThrowsForAPathButNotForAURL) {
    EXPECT_EQ(OmbreloBase::getMyBundlePathFor(std::nullopt), std::nullopt);
    try {
        (void)OmbreloBase::getMyBundlePathFor(std::string("pluviDB.sqlite"));
        FAIL() << "no exception";
    } catch (const model::BaseBundleNotFoundException& e) {
        EXPECT_EQ(e.name(), "BaseBundleNotFoundException");
        EXPECT_EQ(e.reason(), "Ombrelo Base Resource Bundle could not be located");
    }
    EXPECT_EQ(OmbreloBase::bundleURLFor(std::string("pluviDB"), "sqlite"), std::nullopt);
}

TEST_F(OmbreloBaseTest, URLOnlyForAResourceThatExists) {
    makeBundle();
    QFile file(bundle() + "/pluviDB.sqlite");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file stays empty: the URL depends on the file being there, not on what it holds.
    file.close();
    const auto url = OmbreloBase::bundleURLFor(std::string("pluviDB"), "sqlite");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), bundle() + "/pluviDB.sqlite");
    EXPECT_EQ(OmbreloBase::bundleURLFor(std::string("other"), "sqlite"), std::nullopt);
    EXPECT_EQ(OmbreloBase::bundleURLFor(std::nullopt, "sqlite"), std::nullopt);
}
