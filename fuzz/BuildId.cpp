// A program file another process runs, whose build id is read to tell a copy of the app from
// another program: any file is read without harm and without a descriptor left open, and a
// build id found is the contents of a note named "GNU" in the file.
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/delegate/DataFolderLock.h"

namespace {

// The lowest descriptor free, which one left open by the reader would take.
int lowestFree(int fd) {
    const int copy = ::dup(fd);
    if (copy < 0) std::abort();
    ::close(copy);
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("program", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (size_t written = 0; written < size;) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) std::abort();
        written += size_t(n);
    }
    const int unused = lowestFree(fd);
    const std::string id = app::buildId("/proc/self/fd/" + std::to_string(fd));
    if (lowestFree(fd) != unused) std::abort();
    ::close(fd);
    if (id.empty()) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    if (!file.starts_with(std::string_view(ELFMAG, SELFMAG))) std::abort();
    // The contents follow the name "GNU" and its zero, which end on the alignment of 4 and of 8.
    constexpr std::string_view name("GNU", 4);
    for (size_t at = file.find(name); at != std::string_view::npos; at = file.find(name, at + 1))
        if (file.substr(at + name.size()).starts_with(id)) return 0;
    std::abort();
}
