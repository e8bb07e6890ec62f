/*
 * Checks rendered RGBA pixels against a stored PNG and leaves pictures behind when they do not
 * match. The vector overload checks the byte count and passes on to the pointer overload, which
 * loads the golden, counts the differing pixels and compares their share with the tolerance. A
 * requested update comes into play only where the check would otherwise fail.
 */
#include "tests/support/GoldenImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testsupport {

std::string testOutputDirectory() { return NUBI_TEST_OUTPUT_DIR; }

namespace {

QString pathOf(const std::string& directory, const std::string& name, const char* suffix) {
    return QString::fromStdString(directory + "/" + name + suffix);
}

// Writes a PNG through a temporary file so that an interrupted run never leaves half a file.
bool writePng(const QImage& image, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    // A failed open or save stops before commit(), so a file already at the path stays as it was.
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

bool updateRequested() {
    const char* value = std::getenv("NUBI_UPDATE_GOLDENS");
    // Only the exact value "1" counts; unset, empty or "true" leaves the goldens alone.
    return value && std::strcmp(value, "1") == 0;
}

// Differing pixels in red over a dimmed grey copy of the golden, so the faults stand out.
QImage differenceImage(const QImage& actual, const QImage& golden, int threshold) {
    // Both images must have the same size and be RGBA8888, since rows are walked by the actual
    // image's width; matchesGolden() sees to both before calling.
    QImage diff(actual.size(), QImage::Format_RGBA8888);
    for (int y = 0; y < actual.height(); ++y) {
        const uint8_t* a = actual.constScanLine(y);
        const uint8_t* g = golden.constScanLine(y);
        uint8_t* d = diff.scanLine(y);
        for (int x = 0; x < actual.width() * 4; x += 4) {
            bool differs = false;
            for (int c = 0; c < 4; ++c) differs |= std::abs(a[x + c] - g[x + c]) > threshold;
            // The weights 3, 6 and 1 add up to 10, so dividing by 30 gives a third of the
            // brightness: white (255) becomes 85.
            const uint8_t grey = uint8_t((g[x] * 3 + g[x + 1] * 6 + g[x + 2]) / 30);
            d[x] = differs ? 255 : grey;
            d[x + 1] = differs ? 0 : grey;
            d[x + 2] = differs ? 0 : grey;
            // Opaque throughout, so a pixel that differs only in alpha still shows as red.
            d[x + 3] = 255;
        }
    }
    return diff;
}

}  // namespace

::testing::AssertionResult matchesGolden(const std::string& name, const uint8_t* rgba, int width,
                                         int height, const GoldenOptions& options) {
    // QImage only wraps the caller's pixels here; copies are made where they are kept.
    const QImage actual(rgba, width, height, width * 4, QImage::Format_RGBA8888);
    const QString goldenPath = pathOf(options.goldenDirectory, name, ".png");
    const QString actualPath = pathOf(options.outputDirectory, name, "-actual.png");
    const QString diffPath = pathOf(options.outputDirectory, name, "-diff.png");
    const bool update = updateRequested();

    // Passes once the golden is written, and fails if it cannot be, so an update that did not
    // happen is noticed.
    auto rewrite = [&](const char* why) {
        if (!writePng(actual, goldenPath))
            return ::testing::AssertionFailure()
                   << "golden '" << name << "': cannot write " << goldenPath.toStdString();
        return ::testing::AssertionSuccess()
               << "golden '" << name << "' " << why << ": rewrote " << goldenPath.toStdString();
    };
    auto fail = [&]() { return ::testing::AssertionFailure() << "golden '" << name << "': "; };
    // Writes the actual image as a side effect of building the message, so it is called only on
    // the way to a failure.
    auto actualNote = [&]() {
        return writePng(actual, actualPath) ? " Actual image: " + actualPath.toStdString()
                                            : " (could not write " + actualPath.toStdString() + ")";
    };

    if (!QFileInfo::exists(goldenPath)) {
        if (update) return rewrite("was missing");
        return fail() << "no golden image at " << goldenPath.toStdString()
                      << ". To create it from this run, run the test again with "
                         "NUBI_UPDATE_GOLDENS=1 and look at the picture before "
                         "committing it."
                      << actualNote();
    }
    QImage golden(goldenPath);
    if (golden.isNull()) {
        if (update) return rewrite("was unreadable");
        return fail() << "cannot read " << goldenPath.toStdString() << " as PNG.";
    }
    // A PNG may load in another pixel layout; the byte-by-byte comparison needs R, G, B, A order
    // on both sides.
    golden = golden.convertToFormat(QImage::Format_RGBA8888);
    // Has to come before the loop, which indexes the golden's rows with the actual image's width
    // and height.
    if (golden.size() != actual.size()) {
        if (update) return rewrite("had another size");
        return fail() << "size " << width << "x" << height << " differs from the golden's "
                      << golden.width() << "x" << golden.height() << "." << actualNote();
    }

    int64_t differing = 0;
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = actual.constScanLine(y);
        const uint8_t* g = golden.constScanLine(y);
        for (int x = 0; x < width * 4; x += 4) {
            int worst = 0;
            // A pixel is judged by its worst channel and so counts once, however many channels are
            // off. At a threshold of 16, 100 against 116 still passes and 100 against 117 differs.
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a[x + c] - g[x + c]));
            differing += worst > options.threshold;
            largest = std::max(largest, worst);
        }
    }
    const int64_t total = int64_t(width) * height;
    const double share = total ? double(differing) / double(total) : 0.0;
    // The limit itself passes. At 256x256 and a tolerance of 0.005, 327 of 65536 pixels (0.00499)
    // pass and 328 (0.005005) fail.
    if (share <= options.tolerance) {
        // Images left by an earlier failure would mislead whoever looks at the output.
        QFile::remove(actualPath);
        QFile::remove(diffPath);
        return ::testing::AssertionSuccess()
               << "golden '" << name << "': " << differing << " of " << total << " pixels differ";
    }
    // Reached only past the tolerance, so an update run does not touch goldens that still match.
    if (update) return rewrite("differed");

    std::string diffNote = writePng(differenceImage(actual, golden, options.threshold), diffPath)
                               ? ", difference image: " + diffPath.toStdString()
                               : " (could not write " + diffPath.toStdString() + ")";
    return fail() << differing << " of " << total << " pixels (" << share * 100.0
                  << " %) differ by more than " << options.threshold << " (largest difference "
                  << largest << "); at most " << options.tolerance * 100.0 << " % may."
                  << actualNote() << diffNote;
}

::testing::AssertionResult matchesGolden(const std::string& name, const std::vector<uint8_t>& rgba,
                                         int width, int height, const GoldenOptions& options) {
    // The pointer overload cannot know how many bytes it was given, so the size is checked here:
    // 2x3 needs 24. Negative sizes are ruled out first, as the casts would turn them into huge
    // numbers.
    if (width < 0 || height < 0 || rgba.size() != size_t(width) * size_t(height) * 4)
        return ::testing::AssertionFailure()
               << "golden '" << name << "': " << rgba.size() << " bytes are not " << width << "x"
               << height << " RGBA pixels";
    return matchesGolden(name, rgba.data(), width, height, options);
}

}  // namespace testsupport
