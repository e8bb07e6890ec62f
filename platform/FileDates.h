#pragma once
// The modification time of a file as a date, for the caches' age rules.
#include <QDateTime>
#include <string>

namespace platform {

// When the file (or folder) was last written, in UTC; a null date when it cannot be read.
QDateTime fileModificationDate(const std::string& path);

}  // namespace platform
