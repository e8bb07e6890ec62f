/*
 * Resolves the folders for documents, caches and resources anew on each call, so a changed
 * override or environment variable takes effect at the next one. An override wins over the
 * environment, and the environment over a location worked out from the system or the executable.
 * The document and cache lookups also create their folder, while the resource lookup only returns
 * a path. One non-recursive mutex guards the three overrides, so code that holds it must not call
 * a function that locks it again.
 */
#include "platform/Paths.h"

#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform::paths {
namespace {

std::mutex mutex;
std::string documentsOverride, cachesOverride, resourcesOverride;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The user's folder of that kind ($XDG_DATA_HOME, $XDG_CACHE_HOME or their defaults under the
// home folder); a temporary folder when there is no home.
std::string standardLocation(QStandardPaths::StandardLocation location) {
    const QString dir = QStandardPaths::writableLocation(location);
    return dir.isEmpty() ? std::filesystem::temp_directory_path().string() : dir.toStdString();
}

// Returns the path even when the folder cannot be created; the error code overload keeps that case
// from throwing.
std::string ensure(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Empty when the link cannot be read; resourcesDirectoryFor() then skips the folders near the
// executable and answers with the build tree's.
std::string executableDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

std::string documentsDirectory() {
    std::lock_guard lock(mutex);
    if (!documentsOverride.empty()) return ensure(documentsOverride);
    std::string base = env("NUBI_DOCUMENTS_DIR");
    if (base.empty())
        base = standardLocation(QStandardPaths::GenericDataLocation) + "/nubiglobe/Documents";
    return ensure(base);
}

std::string cachesDirectory() {
    std::lock_guard lock(mutex);
    if (!cachesOverride.empty()) return ensure(cachesOverride);
    std::string base = env("NUBI_CACHES_DIR");
    if (base.empty()) base = standardLocation(QStandardPaths::GenericCacheLocation) + "/nubiglobe";
    return ensure(base);
}

std::string resourcesDirectoryFor(const std::string& exeDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!exeDir.empty()) {
        // An installed app: <prefix>/bin/nubiglobe beside <prefix>/share/nubiglobe/resources,
        // wherever the prefix was moved. Then an app bundle: resources/ beside the executable.
        for (const char* rel : {NUBI_INSTALLED_RESOURCES_FROM_BIN, "resources"}) {
            const fs::path dir = fs::path(exeDir) / rel;
            // The canonical form resolves symbolic links and `..` steps, so callers get a direct
            // path.
            if (fs::is_directory(dir, ec)) return fs::weakly_canonical(dir, ec).string();
        }
    }
    // A build tree, wherever it lies: the resources of the source tree it was configured from.
    return NUBI_BUILD_RESOURCES_DIR;
}

std::string resourcesDirectory() {
    std::lock_guard lock(mutex);
    if (!resourcesOverride.empty()) return resourcesOverride;
    std::string dir = env("NUBI_RESOURCES_DIR");
    if (!dir.empty()) return dir;
    return resourcesDirectoryFor(executableDirectory());
}

std::string applicationDataDirectory() {
    namespace fs = std::filesystem;
    // No lock here, because documentsDirectory() takes the mutex itself. A trailing slash leaves
    // the path without a file name, hence the extra step up: "/data/Documents" and
    // "/data/Documents/" both give "/data".
    const fs::path documents = fs::path(documentsDirectory()).lexically_normal();
    return (documents.has_filename() ? documents.parent_path()
                                     : documents.parent_path().parent_path())
        .string();
}

void setDocumentsDirectory(const std::string& dir) {
    std::lock_guard lock(mutex);
    documentsOverride = dir;
}
void setCachesDirectory(const std::string& dir) {
    std::lock_guard lock(mutex);
    cachesOverride = dir;
}
void setResourcesDirectory(const std::string& dir) {
    std::lock_guard lock(mutex);
    resourcesOverride = dir;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool isSafePathComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Unsigned, so that the bytes of UTF-8 letters (0x80 and up) are not taken for negative values
    // below 0x20.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace platform::paths
