// A process's "/proc/<pid>/stat" text, whose name part any process may set: any text is read
// without harm, and a state found is the letter after the name's last closing parenthesis.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/delegate/SecondStart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view stat(reinterpret_cast<const char*>(data), size);
    const char state = app::processStateOfStat(stat);
    if (state == 0) return 0;
    const size_t close = stat.rfind(')');
    if (!std::isalpha(static_cast<unsigned char>(state)) || close == std::string_view::npos ||
        close + 2 >= stat.size() || stat[close + 1] != ' ' || stat[close + 2] != state)
        std::abort();
    return 0;
}
