#pragma once
// Where the app keeps its files: Documents (user data), Caches (may be purged) and the
// resource bundle (read-only data shipped with the app). Tests point them elsewhere.
#include <string>
#include <string_view>

namespace platform::paths {

std::string documentsDirectory();
std::string cachesDirectory();
std::string resourcesDirectory();
// The app's data folder: the one that holds Documents (settings and mirrors lie beside it).
std::string applicationDataDirectory();

// Overrides for tests; an empty string restores the default.
void setDocumentsDirectory(const std::string& dir);
void setCachesDirectory(const std::string& dir);
void setResourcesDirectory(const std::string& dir);

// dir + "/" + name, without doubling the separator.
std::string join(const std::string& dir, const std::string& name);

// Whether a name from outside may be one folder or file name inside a folder of ours: not
// empty, not "." or "..", without "/", "\\", NUL or other control characters.
bool isSafePathComponent(std::string_view name);

}  // namespace platform::paths
