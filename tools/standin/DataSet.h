#pragma once
// The data folder the stand-in serves, and the clock of its sample set.
//
// Every time inside the set is relative to the forecast start: files carry the hour of their
// step in their names ("t_850_012.png" is 12 hours in), text files carry "${TIME+12}". The
// forecast starts at the whole hour of the stand-in's start (UTC), so that the set is never
// stale; the files count as written at the start. A new run (moveRun) moves the forecast start
// and counts the files as written anew, as a service that publishes a new model run drops the
// old run's files: the steps of the old run's time stamps are gone.
//
// Nothing outside the folder is ever read: names from requests go through resolve(), which
// refuses anything that leads out of it (dot segments, absolute paths, control characters,
// symbolic links to elsewhere).
#include <QDateTime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class DataSet {
public:
    // `now` fixes the clock: the forecast starts at its whole hour.
    DataSet(std::filesystem::path root, const QDateTime& now);

    const std::filesystem::path& root() const { return root_; }
    // Valid time of step 0 (the whole hour of the start, UTC).
    QDateTime forecastStart() const;
    // When the set's files count as written (the start, to the second).
    QDateTime fileTime() const;
    // A new run: the forecast starts `hours` later (earlier when negative) and the files count
    // as written at `now`. Safe while other threads answer from the set.
    void moveRun(int hours, const QDateTime& now);

    // The regular file at `relative` inside the data folder, or nothing.
    std::optional<std::filesystem::path> resolve(std::string_view relative) const;
    // The folder at `relative` inside the data folder, or nothing.
    std::optional<std::filesystem::path> resolveFolder(std::string_view relative) const;
    // The whole file, or nothing.
    std::optional<std::string> read(std::string_view relative) const;

    // Names in a folder of the set (files or folders), sorted; empty when it does not exist.
    std::vector<std::string> list(std::string_view relative, bool folders) const;

    // Text of the set with its placeholders filled in: "${BASE}" (the service's address as
    // the client reached it), "${TIME+H}" and "${TIME-H}" (the forecast start moved by H
    // hours, as "yyyy-MM-dd HH:mm:ss" in UTC) and the given extra names.
    std::string expand(std::string text, const std::string& base,
                       const std::vector<std::pair<std::string, std::string>>& extra = {}) const;

    // The step hour of a name that ends in "_HHH.ext" (or is "HHH"), or nothing.
    static std::optional<int> stepHour(std::string_view name);
    // The valid time of a step.
    QDateTime stepTime(int hours) const { return forecastStart().addSecs(qint64(hours) * 3600); }
    // The step hour a valid time in the map products' "yyyyMMdd_HHmm" form names, or nothing.
    std::optional<int> stepOfDtg(std::string_view dtg) const;

private:
    std::optional<std::filesystem::path> inside(std::string_view relative) const;

    std::filesystem::path root_;
    // The run, read by the answering threads while a control request may move it.
    struct Run {
        mutable std::mutex mutex;
        QDateTime start, fileTime;
    };
    std::unique_ptr<Run> run_ = std::make_unique<Run>();
};

// A name of one path segment that may stand for a file or folder of the set: letters,
// digits, "_", "-" and "." but no dot segment.
bool isPlainName(std::string_view name);

}  // namespace standin
