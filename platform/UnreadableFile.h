#pragma once
// What happens to a stored user file (the settings, the user defaults, the favourites' mirror)
// that cannot be read: it is kept under a time-stamped name beside it before anything saves
// over its name, and the user is told, in the window and on standard error. When it cannot be
// kept, its owner must not save over it.
#include <QString>
#include <optional>
#include <string>

namespace platform {

// Keeps the unreadable file at `path` aside as "<stem>.unreadable-<UTC stamp>[-n]<extension>"
// beside it (a later atomic save of `path` then replaces only that name) and reports it: `what`
// names it for the user ("The settings file"), `why` is the reader's error. Answers the name it
// is kept under; nothing when it could not be kept, and then the owner must leave the file as
// it is.
std::optional<std::string> keepUnreadableFileAside(const std::string& path, const QString& what,
                                                   const std::string& why);

// Tells the user about stored data that cannot be read (standard error at once, the window as
// soon as it can show it). Any thread.
void reportUnreadableData(const QString& message);

// The title of the window's report.
QString unreadableDataTitle();

}  // namespace platform
