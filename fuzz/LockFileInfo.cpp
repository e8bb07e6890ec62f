// The data folder's lock file as another process (or a crash, or anything) left it: any text
// is read without harm, and what it names reads the same once written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/delegate/DataFolderLock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto info =
        app::readLockFileInfo(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!info) return 0;
    if (info->pid <= 0) std::abort();
    if (app::readLockFileInfo(app::lockFileText(*info)) != info) std::abort();
    return 0;
}
