/*
 * Walks the data folder's field files, refines each one on a pool of threads and stores the result
 * under a name hashed from its source. The work runs in strict phases: list and sort the fields,
 * make the files in parallel, join, then tally, sweep out stale files and write the index on the
 * calling thread. Workers share just the field list and an atomic counter, so nothing may change
 * the list's size while they run.
 */
#include "tools/standin/FineFolder.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <system_error>
#include <thread>

#include "platform/AtomicFile.h"
#include "tools/standin/FineGrid.h"

namespace standin {

namespace fs = std::filesystem;

namespace {

// A writer's temporary file (platform::writeFileAtomically's ".<name>.XXXXXX") this old is
// left by a maker that was stopped halfway: one being written is seconds old.
constexpr auto kOrphanedTempAge = std::chrono::minutes(10);

// Takes the text from the last dot, dot included: "a.b.png" gives ".png", and a name without a dot
// gives an empty string.
std::string extensionOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

bool isOrphanedTemp(const fs::directory_entry& entry) {
    // An entry whose time cannot be read counts as not orphaned, so doubt leaves the file in
    // place.
    std::error_code ec;
    const auto written = entry.last_write_time(ec);
    return !ec && fs::file_time_type::clock::now() - written > kOrphanedTempAge;
}

}  // namespace

std::string fineFileName(std::string_view product, std::string_view name, std::string_view bytes) {
    const std::string_view form = fieldForm(product, name);
    if (form.empty()) return {};
    // The factors and the form name the refinement; a change of them names other files.
    const std::string head = "standin fine " + std::to_string(kRasterFactor) + " " +
                             std::to_string(kGribFactor) + " " + std::string(form) + "\n";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(head.data(), qsizetype(head.size())));
    hash.addData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // 32 hex digits are the first 128 bits of the digest.
    return hash.result().toHex().left(32).toStdString() + extensionOf(name);
}

FineFolderReport makeFineFolder(const fs::path& data, const fs::path& folder, int threads) {
    FineFolderReport report;
    std::error_code ec;
    fs::create_directories(folder, ec);

    struct Field {
        std::string relative, product, name;
        std::string kept;  // the kept name once made
        enum { Pending, Made, Broken, Failed } outcome = Pending;
    };
    std::vector<Field> fields;
    const fs::path grib = data / "grib";
    // A missing grib folder yields no fields rather than an exception; the sweep below then treats
    // the folder's earlier files as stale.
    for (const auto& product : fs::directory_iterator(grib, ec)) {
        if (!product.is_directory(ec)) continue;
        for (const auto& level : fs::directory_iterator(product.path(), ec)) {
            if (!level.is_directory(ec)) continue;
            for (const auto& file : fs::directory_iterator(level.path(), ec)) {
                const std::string name = file.path().filename().string();
                const std::string productName = product.path().filename().string();
                if (!file.is_regular_file(ec) || fieldForm(productName, name).empty()) continue;
                fields.push_back(
                    {"grib/" + productName + "/" + level.path().filename().string() + "/" + name,
                     productName,
                     name,
                     {},
                     Field::Pending});
            }
        }
    }
    // Directory order is unspecified; sorting makes the index and the report lists come out in the
    // same order on each run.
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.relative < b.relative; });

    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment hands each index to one worker, so a Field is written by a single
        // thread without a lock.
        for (size_t i = next++; i < fields.size(); i = next++) {
            Field& f = fields[i];
            const auto stored = platform::readWholeFile((data / f.relative).string());
            const auto refined =
                stored ? refineFieldFile(f.product, f.name, *stored) : std::nullopt;
            // A stored file that could not be read ends here too, along with one that does not
            // decode.
            if (!refined) {
                f.outcome = Field::Broken;
                continue;
            }
            // Hashes the stored bytes, not the refined ones, so the name can be found without
            // refining. Two fields with equal bytes and form share one file, yet count twice in
            // made and get two index lines.
            f.kept = fineFileName(f.product, f.name, *stored);
            f.outcome = platform::writeFileAtomically((folder / f.kept).string(), *refined)
                            ? Field::Made
                            : Field::Failed;
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: 4 threads spawn 3, and zero or less spawns
    // none.
    for (int t = 1; t < std::max(threads, 1); ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();

    std::set<std::string> kept;
    std::string index;
    for (const Field& f : fields) {
        if (f.outcome == Field::Made) {
            ++report.made;
            kept.insert(f.kept);
            index += f.kept + " " + f.relative + "\n";
        } else if (f.outcome == Field::Broken) {
            report.broken.push_back(f.relative);
        } else {
            report.failed.push_back(f.relative);
        }
    }
    // What no field file of the set stands for any more; another maker's temporary files stay
    // while it runs.
    std::vector<fs::path> stale;
    // Stale paths are collected first, since deleting while iterating leaves it unspecified what
    // the iterator still visits.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || name == kFineIndexName || kept.count(name)) continue;
        if (name[0] == '.' && !isOrphanedTemp(entry)) continue;
        stale.push_back(entry.path());
    }
    for (const fs::path& path : stale)
        if (fs::remove(path, ec)) ++report.removed;
    if (!platform::writeFileAtomically((folder / kFineIndexName).string(), index))
        report.failed.push_back(kFineIndexName);
    return report;
}

}  // namespace standin
