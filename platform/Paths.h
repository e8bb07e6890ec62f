#pragma once
// Where the app keeps its files: Documents (user data), Caches (may be purged) and the
// resource bundle (read-only data shipped with the app). Tests point them elsewhere.
#include <string>
#include <string_view>

namespace platform::paths {

std::string documentsDirectory();
std::string cachesDirectory();
// The resource bundle: an override set here, else the environment's NUBI_RESOURCES_DIR, else
// resourcesDirectoryFor() of the running executable's folder.
std::string resourcesDirectory();
// The installed app's share/nubiglobe/resources (found from its bin folder), else resources/
// beside the executable, else the source tree's resources/ that the build was configured with.
std::string resourcesDirectoryFor(const std::string& executableDirectory);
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
