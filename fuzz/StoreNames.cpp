// The tile store's names and paths: whatever product id, cache name and server file name come
// from outside, a path the store hands out lies inside the cache root, and a file name it lets
// into a URL cannot change the URL's path, query or fragment.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "streaming/MapService.h"
#include "streaming/NGImageDescriptor.h"

namespace {

std::vector<std::string> fields(const uint8_t* data, size_t size) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && out.size() < 6) {
            out.emplace_back();
        } else {
            out.back() += char(data[i]);
        }
    }
    out.resize(6);
    return out;
}

// A hash of the field; unsigned, since a long field wraps it.
int32_t number(const std::string& s) {
    uint32_t v = 0;
    for (char c : s) v = v * 31 + uint32_t(c);
    return int32_t(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string root = [] {
        const std::string caches = (std::filesystem::temp_directory_path() /
                                    ("nubi_fuzz_store_" + std::to_string(::getpid())))
                                       .string();
        platform::paths::setCachesDirectory(caches);
        return caches;
    }();
    static auto service = std::make_shared<streaming::MapService>();
    const std::vector<std::string> f = fields(data, size);
    streaming::NGImageDescriptor d;
    d.setParameter(f[0]);
    d.setName(f[1]);
    d.setFilename(f[2]);
    d.setPressureLevel(number(f[3]));
    d.setZoomLevel(number(f[4]));
    d.setCol(number(f[5]));
    if (!f[3].empty()) d.setDtg(QDateTime::fromSecsSinceEpoch(number(f[3]), Qt::UTC));

    const std::string base = service->getRootDirectory() + "/";
    for (const auto& path :
         {service->filePathForImageDescriptor(d), service->timeStepFolderForImageDescriptor(d)}) {
        if (!path) continue;
        const std::string normal = std::filesystem::path(*path).lexically_normal().string();
        if (normal.compare(0, base.size(), base) != 0) __builtin_trap();
        if (path->find('\0') != std::string::npos) __builtin_trap();
        for (const auto& part : std::filesystem::path(*path))
            if (part == "..") __builtin_trap();
    }
    // Background tiles have no file name in their URL; products and data files do.
    if (service->filePathForImageDescriptor(d) && !d.parameter().empty() && !d.filename().empty()) {
        if (d.filename().find_first_of("/\\?#") != std::string::npos || d.filename() == "..")
            __builtin_trap();
    }
    const bool safe = streaming::MapService::isSafePathComponent(f[1]);
    if (safe && (f[1] == ".." || f[1].find('/') != std::string::npos)) __builtin_trap();
    return 0;
}
