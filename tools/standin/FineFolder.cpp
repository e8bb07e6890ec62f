#include "tools/standin/FineFolder.h"

#include <signal.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <thread>

#include "tools/standin/FineGrid.h"

namespace standin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempSuffix = ".tmp";

std::string extensionOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// A temporary file of a writer that is gone (".<name>.<pid>.<n>.tmp"): left by a maker that
// was stopped halfway.
bool isOrphanedTemp(const std::string& name) {
    if (name.size() < 2 || name[0] != '.' || !name.ends_with(kTempSuffix)) return false;
    const std::string stem = name.substr(0, name.size() - kTempSuffix.size());
    const size_t counter = stem.rfind('.');
    if (counter == std::string::npos || counter == 0) return false;
    const size_t pidDot = stem.rfind('.', counter - 1);
    if (pidDot == std::string::npos) return false;
    const std::string pid = stem.substr(pidDot + 1, counter - pidDot - 1);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
        return false;
    return ::kill(pid_t(std::stol(pid)), 0) != 0 && errno == ESRCH;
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
    return hash.result().toHex().left(32).toStdString() + extensionOf(name);
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const fs::path temp =
        path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) +
                              "." + std::to_string(counter++) + std::string(kTempSuffix));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return std::nullopt;
    return bytes;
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
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.relative < b.relative; });

    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < fields.size(); i = next++) {
            Field& f = fields[i];
            const auto stored = readWholeFile(data / f.relative);
            const auto refined =
                stored ? refineFieldFile(f.product, f.name, *stored) : std::nullopt;
            if (!refined) {
                f.outcome = Field::Broken;
                continue;
            }
            f.kept = fineFileName(f.product, f.name, *stored);
            f.outcome =
                writeFileAtomically(folder / f.kept, *refined) ? Field::Made : Field::Failed;
        }
    };
    std::vector<std::thread> pool;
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
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || name == kFineIndexName || kept.count(name)) continue;
        if (name[0] == '.' && !isOrphanedTemp(name)) continue;
        stale.push_back(entry.path());
    }
    for (const fs::path& path : stale)
        if (fs::remove(path, ec)) ++report.removed;
    if (!writeFileAtomically(folder / kFineIndexName, index))
        report.failed.push_back(kFineIndexName);
    return report;
}

}  // namespace standin
