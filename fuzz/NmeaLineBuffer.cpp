// The line buffer of a live NMEA stream, given any bytes in any pieces, taken in any amounts
// and cut off by the stream's end at any point: it stays within its bound, hands on whole lines
// no longer than its longest, and each of them as the stream sent it, in order.
#include "model/NmeaLineBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using model::NmeaLineBuffer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NmeaLineBuffer buffer;
    std::string appended;   // every byte given to the buffer
    std::string line;       // the line being handed on
    std::size_t found = 0;  // where in `appended` the last line handed on ended
    const auto check = [&](std::string_view taken) {
        for (const char c : taken) {
            line.push_back(c);
            if (line.size() > NmeaLineBuffer::kMaxLine) std::abort();
            if (c != '\n') continue;
            // The line's text (its end may be the stream's end) came in this order.
            const std::string_view text(line.data(), line.size() - 1);
            const std::size_t at = appended.find(text, found);
            if (at == std::string::npos) std::abort();
            found = at + text.size();
            line.clear();
        }
    };
    char out[512];
    std::size_t i = 0;
    while (i < size) {
        const uint8_t control = data[i++];
        const std::size_t amount = control >> 2;
        switch (control & 3) {
            case 0:
            case 1: {
                // Pieces up to 2016 bytes; a byte repeated makes over-long lines from short input.
                std::size_t n = (control & 1) ? amount * 32 : amount;
                if (control & 1) {
                    if (i >= size) break;
                    const std::string run(n, char(data[i++]));
                    appended += run;
                    buffer.append(run);
                } else {
                    n = std::min(n, size - i);
                    const std::string_view piece(reinterpret_cast<const char*>(data) + i, n);
                    i += n;
                    appended += piece;
                    buffer.append(piece);
                }
                break;
            }
            case 2: {
                const std::size_t before = buffer.wholeBytes();
                const std::size_t n = buffer.take(out, std::min(sizeof out, amount * 8 + 1));
                if (n != std::min(before, std::min(sizeof out, amount * 8 + 1))) std::abort();
                check(std::string_view(out, n));
                break;
            }
            default:
                buffer.endLine();
                break;
        }
        if (buffer.wholeBytes() > NmeaLineBuffer::kCapacity + NmeaLineBuffer::kMaxLine)
            std::abort();
        if (buffer.hasLine() != (buffer.wholeBytes() > 0)) std::abort();
    }
    // Everything whole taken: what was handed on ends at a line end.
    while (const std::size_t n = buffer.take(out, sizeof out)) check(std::string_view(out, n));
    if (!line.empty()) std::abort();
    return 0;
}
