/*
 * Turns names from requests into files below one root folder and keeps the clock that step times
 * are counted from. File access runs through inside(), which checks the segments and then the
 * resolved path; resolve() and resolveFolder() add a check of the type, and read() and list()
 * build on those. The clock sits behind the mutex in run_, and stepTime() and stepOfDtg() take it
 * through forecastStart(), so a moveRun() shows in their next call.
 */
#include "tools/standin/DataSet.h"

#include <QTimeZone>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace standin {

namespace fs = std::filesystem;

namespace {

// Drops the milliseconds. The argument must already be in UTC, because its fields are relabelled,
// not converted.
QDateTime toSecond(const QDateTime& utc) {
    return QDateTime(utc.date(), QTime(utc.time().hour(), utc.time().minute(), utc.time().second()),
                     QTimeZone::utc());
}

bool isDigits(std::string_view s) {
    // The lambda takes unsigned char because std::isdigit is undefined for negative values other
    // than EOF, which a plain char can hold.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.';
    });
}

DataSet::DataSet(fs::path root, const QDateTime& now) {
    std::error_code ec;
    // inside() compares resolved paths with root_, so root_ has to be resolved in the same way; a
    // root reached through a symbolic link would otherwise match nothing.
    root_ = fs::weakly_canonical(root, ec);
    if (ec) root_ = std::move(root);
    const QDateTime utc = now.toUTC();
    run_->start = QDateTime(utc.date(), QTime(utc.time().hour(), 0), QTimeZone::utc());
    run_->fileTime = toSecond(utc);
}

QDateTime DataSet::forecastStart() const {
    std::lock_guard lock(run_->mutex);
    return run_->start;
}

QDateTime DataSet::fileTime() const {
    std::lock_guard lock(run_->mutex);
    return run_->fileTime;
}

void DataSet::moveRun(int hours, const QDateTime& now) {
    std::lock_guard lock(run_->mutex);
    // The offset adds to the current start, so calls accumulate: +6 and then -6 restores the
    // start, while fileTime still moves on to `now`.
    run_->start = run_->start.addSecs(qint64(hours) * 3600);
    run_->fileTime = toSecond(now.toUTC());
}

std::optional<fs::path> DataSet::inside(std::string_view relative) const {
    // Every segment a plain name: no "..", no absolute path, no control characters.
    fs::path joined = root_;
    size_t begin = 0;
    while (begin <= relative.size()) {
        const size_t end = std::min(relative.find('/', begin), relative.size());
        const std::string_view segment = relative.substr(begin, end - begin);
        // Empty segments are dropped, so an empty name gives the root itself and "a//b" means the
        // same as "a/b".
        if (!segment.empty()) {
            if (!isPlainName(segment)) return std::nullopt;
            joined /= std::string(segment);
        }
        begin = end + 1;
    }
    // Symbolic links inside the set must not lead out of it either.
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist, so a missing file passes here
    // and is refused by the type checks in resolve() and resolveFolder().
    const fs::path real = fs::weakly_canonical(joined, ec);
    if (ec) return std::nullopt;
    // Whole components are compared, so with the root /srv/set the sibling /srv/set2 is refused
    // although the two strings begin alike.
    const auto [r, p] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
    if (r != root_.end()) return std::nullopt;
    return real;
}

std::optional<fs::path> DataSet::resolve(std::string_view relative) const {
    auto path = inside(relative);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}

std::optional<fs::path> DataSet::resolveFolder(std::string_view relative) const {
    auto path = inside(relative);
    std::error_code ec;
    if (!path || !fs::is_directory(*path, ec)) return std::nullopt;
    return path;
}

std::optional<std::string> DataSet::read(std::string_view relative) const {
    const auto path = resolve(relative);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::vector<std::string> DataSet::list(std::string_view relative, bool folders) const {
    std::vector<std::string> names;
    const auto folder = resolveFolder(relative);
    if (!folder) return names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*folder, ec)) {
        if (folders ? entry.is_directory(ec) : entry.is_regular_file(ec))
            names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order; sorting makes the answer repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string DataSet::expand(std::string text, const std::string& base,
                            const std::vector<std::pair<std::string, std::string>>& extra) const {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    // One pass from left to right: a value goes straight to `out` and the scan resumes behind the
    // closing brace, so placeholders inside an inserted value are not expanded. An opening without
    // a closing brace ends the scan, and the rest is copied unchanged.
    while (true) {
        const size_t open = text.find("${", at);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 2, close - open - 2);
        std::optional<std::string> value;
        if (name == "BASE") {
            value = base;
        } else if (name.size() > 5 && name.compare(0, 4, "TIME") == 0 &&
                   (name[4] == '+' || name[4] == '-') && name.size() <= 10 &&
                   isDigits(name.substr(5))) {
            // At most five digits get this far, so std::stoi stays in range. With a start of
            // 06:00, "TIME-7" gives 23:00 of the day before.
            const int hours = std::stoi(name.substr(5)) * (name[4] == '-' ? -1 : 1);
            value = stepTime(hours).toString("yyyy-MM-dd HH:mm:ss").toStdString();
        } else {
            // A name listed twice takes its last value.
            for (const auto& [key, v] : extra)
                if (key == name) value = v;
        }
        out.append(text, at, open - at);
        if (value)
            out += *value;
        else
            out.append(text, open, close + 1 - open);  // not ours: left as it is
        at = close + 1;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::optional<int> DataSet::stepHour(std::string_view name) {
    // "t_850_012.png" loses its extension, then everything up to the last underscore, which leaves
    // "012" and gives 12. "t_850_12.png" leaves two digits and gives nothing.
    const size_t dot = name.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const size_t underscore = stem.rfind('_');
    if (underscore != std::string_view::npos) stem = stem.substr(underscore + 1);
    if (stem.size() != 3 || !isDigits(stem)) return std::nullopt;
    return std::stoi(std::string(stem));
}

std::optional<int> DataSet::stepOfDtg(std::string_view dtg) const {
    // yyyyMMdd_HHmm
    if (dtg.size() != 13 || dtg[8] != '_' || !isDigits(dtg.substr(0, 8)) ||
        !isDigits(dtg.substr(9)))
        return std::nullopt;
    const QDateTime time =
        QDateTime::fromString(QString::fromLatin1(dtg.data(), int(dtg.size())), "yyyyMMdd_HHmm");
    if (!time.isValid()) return std::nullopt;
    // fromString yields a local time; its date and clock fields are kept as they are and read as
    // UTC.
    const QDateTime utc(time.date(), time.time(), QTimeZone::utc());
    const qint64 seconds = forecastStart().secsTo(utc);
    // With a start of 06:00, 18:00 on the same day is 43200 seconds away and gives step 12; 18:30
    // leaves 1800 seconds over and gives nothing. Whole hours before the start give negative
    // steps.
    if (seconds % 3600 != 0) return std::nullopt;
    return int(seconds / 3600);
}

}  // namespace standin
