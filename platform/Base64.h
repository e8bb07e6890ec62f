#pragma once
// Base64 as the app exchanges it in links: the encoder breaks lines with CR LF after every
// 64 characters (none after the last line); the decoder skips every character outside the
// alphabet (line breaks, spaces, junk) and stops at padding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Base64 {
public:
    static std::string encode(const void* data, size_t length);
    static std::string encode(std::string_view bytes) { return encode(bytes.data(), bytes.size()); }
    static std::vector<uint8_t> decode(std::string_view text);
    // The decoded bytes as a string (for callers that hold bytes in std::string).
    static std::string decodeToString(std::string_view text);

    static constexpr size_t kLineLength = 64;
};

}  // namespace platform
