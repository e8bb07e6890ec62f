#include "platform/Paths.h"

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

std::string home() {
    std::string h = env("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

std::string ensure(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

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
    if (base.empty()) {
        std::string data = env("XDG_DATA_HOME");
        base = (data.empty() ? home() + "/.local/share" : data) + "/nubiglobe/Documents";
    }
    return ensure(base);
}

std::string cachesDirectory() {
    std::lock_guard lock(mutex);
    if (!cachesOverride.empty()) return ensure(cachesOverride);
    std::string base = env("NUBI_CACHES_DIR");
    if (base.empty()) {
        std::string cache = env("XDG_CACHE_HOME");
        base = (cache.empty() ? home() + "/.cache" : cache) + "/nubiglobe";
    }
    return ensure(base);
}

std::string resourcesDirectory() {
    std::lock_guard lock(mutex);
    if (!resourcesOverride.empty()) return resourcesOverride;
    std::string dir = env("NUBI_RESOURCES_DIR");
    if (!dir.empty()) return dir;
    // Installed beside the executable, or the source tree's resources/ for a build tree.
    std::string exeDir = executableDirectory();
    for (const char* rel :
         {"/resources", "/../resources", "/../../resources", "/../../../resources"}) {
        std::error_code ec;
        if (!exeDir.empty() && std::filesystem::is_directory(exeDir + rel, ec))
            return std::filesystem::weakly_canonical(exeDir + rel, ec).string();
    }
    return "resources";
}

std::string applicationDataDirectory() {
    namespace fs = std::filesystem;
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
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace platform::paths
