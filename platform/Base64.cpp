#include "platform/Base64.h"

#include <array>

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kSkip = 0xFF;
constexpr uint8_t kPad = 0xFE;

constexpr std::array<uint8_t, 256> makeTable() {
    std::array<uint8_t, 256> table{};
    for (auto& v : table) v = kSkip;
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = uint8_t(i);
    table['='] = kPad;
    return table;
}
constexpr std::array<uint8_t, 256> kTable = makeTable();

template <class Out>
void decodeInto(std::string_view text, Out& out) {
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const uint8_t v = kTable[static_cast<uint8_t>(c)];
        if (v == kSkip) continue;
        if (v == kPad) break;  // padding ends the data
        bits = (bits << 6) | v;
        if (++count == 4) {
            out.push_back(static_cast<typename Out::value_type>(bits >> 16));
            out.push_back(static_cast<typename Out::value_type>((bits >> 8) & 0xFF));
            out.push_back(static_cast<typename Out::value_type>(bits & 0xFF));
            bits = 0;
            count = 0;
        }
    }
    // A lone trailing character carries fewer than 8 bits and is dropped.
    if (count == 2) {
        out.push_back(static_cast<typename Out::value_type>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<typename Out::value_type>(bits >> 10));
        out.push_back(static_cast<typename Out::value_type>((bits >> 2) & 0xFF));
    }
}

}  // namespace

std::string Base64::encode(const void* data, size_t length) {
    const auto* in = static_cast<const uint8_t*>(data);
    const size_t chars = (length + 2) / 3 * 4;
    std::string out;
    out.reserve(chars + (chars / kLineLength) * 2);
    size_t lineChars = 0;
    auto put = [&](char c) {
        if (lineChars == kLineLength) {
            out += "\r\n";
            lineChars = 0;
        }
        out += c;
        ++lineChars;
    };
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    if (const size_t rest = length - i; rest > 0) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::vector<uint8_t> Base64::decode(std::string_view text) {
    std::vector<uint8_t> out;
    decodeInto(text, out);
    return out;
}

std::string Base64::decodeToString(std::string_view text) {
    std::string out;
    decodeInto(text, out);
    return out;
}

}  // namespace platform
