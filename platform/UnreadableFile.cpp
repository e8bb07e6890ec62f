#include "platform/UnreadableFile.h"

#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <filesystem>

#include "platform/AlertPresenter.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Keeps the file at `path` as "<stem>.unreadable-<UTC yyyyMMdd-HHmmss>[-n]<extension>" beside
// it, by a second link to the same file (which works without reading it), else by a copy; a
// later atomic save of `path` then replaces only that name. Answers the name it is kept under,
// or nothing when it could not be kept.
std::optional<std::string> keepFileAside(const std::string& path) {
    const fs::path file(path);
    const std::string stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    for (int n = 1; n <= 100; ++n) {
        const std::string name = file.stem().string() + ".unreadable-" + stamp +
                                 (n > 1 ? "-" + std::to_string(n) : std::string()) +
                                 file.extension().string();
        const std::string kept = (file.parent_path() / name).string();
        if (::link(path.c_str(), kept.c_str()) == 0) return kept;
        std::error_code ec;
        if (errno == EEXIST || fs::exists(kept, ec)) continue;
        if (fs::copy_file(path, kept, fs::copy_options::none, ec)) return kept;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

QString unreadableDataTitle() { return QStringLiteral("Saved data cannot be read"); }

void reportUnreadableData(const QString& message) {
    AlertPresenter::presentWhenShown(unreadableDataTitle(), message, QStringLiteral("OK"));
}

std::optional<std::string> keepUnreadableFileAside(const std::string& path, const QString& what,
                                                   const std::string& why) {
    std::optional<std::string> kept = keepFileAside(path);
    const QString file = QString::fromStdString(path);
    const QString cause = QString::fromStdString(why);
    if (kept) {
        reportUnreadableData(QStringLiteral("%1 %2 cannot be read (%3). It is kept as %4, and "
                                            "the app goes on without what it held.")
                                 .arg(what, file, cause, QString::fromStdString(*kept)));
    } else {
        reportUnreadableData(QStringLiteral("%1 %2 cannot be read (%3), nor kept aside. It is "
                                            "left as it is: nothing is saved over it until it "
                                            "is moved away.")
                                 .arg(what, file, cause));
    }
    return kept;
}

}  // namespace platform
