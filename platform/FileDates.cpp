/*
 * Carries a file's last write time from the filesystem clock to Qt as whole milliseconds since
 * 1970.
 */
#include "platform/FileDates.h"

#include <QTimeZone>
#include <chrono>
#include <filesystem>

namespace platform {

QDateTime fileModificationDate(const std::string& path) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    // The file clock's epoch is unspecified, so its raw count would give Qt a wrong date.
    const auto system = std::chrono::file_clock::to_sys(time);
    // Drops finer digits: 1.9996 s becomes 1999 ms.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

}  // namespace platform
