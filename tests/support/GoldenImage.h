#pragma once
// Compares rendered pixels with a golden PNG by tolerance: rasterisers differ in the odd
// edge pixel, so a test fails only when too many pixels differ by more than a threshold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The build tree's folder for what failing tests write (tests/output of the build).
std::string testOutputDirectory();

struct GoldenOptions {
    // A pixel differs when any of its channels differs by more than this (0..255).
    int threshold = 16;
    // The share of differing pixels allowed (0.005 is 0.5 %).
    double tolerance = 0.005;
    // Where goldens live (tests/golden of the source tree) and where failures are written.
    std::string goldenDirectory = NUBI_SOURCE_DIR "/tests/golden";
    std::string outputDirectory = testOutputDirectory();
};

// Compares RGBA pixels, top row first, with <goldenDirectory>/<name>.png. On failure it writes
// <name>-actual.png and <name>-diff.png under the output directory and names them in the
// message. With NUBI_UPDATE_GOLDENS=1 in the environment a missing or mismatching golden is
// rewritten from the pixels and the check passes.
// Use as EXPECT_TRUE(matchesGolden("engine/earth", gl.readPixels(), gl.width(), gl.height())).
::testing::AssertionResult matchesGolden(const std::string& name, const uint8_t* rgba, int width,
                                         int height, const GoldenOptions& options = {});
::testing::AssertionResult matchesGolden(const std::string& name, const std::vector<uint8_t>& rgba,
                                         int width, int height, const GoldenOptions& options = {});

}  // namespace testsupport
