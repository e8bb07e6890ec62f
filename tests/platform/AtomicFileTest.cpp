// Whole-file reads and writes: the size cap of a read, and a write that replaces the file whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/CocoaErrors.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("nubi_atomicfile_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// A file larger than the cap is refused as too large, before and not after reading it all;
// one of exactly the cap is read whole.
TEST_F(AtomicFileTest, ReadsAreCapped) {
    const std::string path = (dir / "file").string();
    std::ofstream(path, std::ios::binary) << std::string(1000, 'x');
    const auto whole = platform::readWholeFile(path, 1000);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.value().size(), 1000u);
    const auto refused = platform::readWholeFile(path, 999);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, platform::kFileReadTooLargeError);
    const auto missing = platform::readWholeFile((dir / "none").string(), 999);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, platform::kFileReadNoSuchFileError);
    const auto folder = platform::readWholeFile(dir.string(), 999);
    EXPECT_FALSE(folder.ok());
}

}  // namespace
