/*
 * Checks the Base64 encoder and decoder against known pairs and against each other. The encoder is
 * held to a strict layout: padding, and CR LF between lines of 64 characters but not after the
 * last. The decoder is held to be lenient: it passes over foreign characters, takes missing
 * padding, and stops at the first padding it meets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/Base64.h"

using platform::Base64;

TEST(Base64, KnownVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64::encode(bytes), text);
        EXPECT_EQ(Base64::decodeToString(text), bytes);
    }
}

TEST(Base64, LinesBreakWithCrLfAfter64Characters) {
    struct Case {
        size_t bytes;
        std::vector<size_t> lines;  // characters per line
    };
    const Case cases[] = {
        {47, {64}},      // 64 characters with padding: one line
        {48, {64}},      // exactly 64
        {49, {64, 4}},   // 68: the 65th character starts a new line
        {96, {64, 64}},  // exactly 128: no break after the last line
        {97, {64, 64, 4}}, {1, {4}},
    };
    for (const Case& c : cases) {
        std::string bytes;
        // 37 is odd, so the bytes run through all 256 values before they repeat.
        for (size_t i = 0; i < c.bytes; ++i) bytes += char(i * 37 + 11);
        const std::string text = Base64::encode(bytes);
        std::vector<size_t> lines;
        size_t start = 0;
        // The piece after the last break is pushed before the loop ends, so n breaks give n + 1
        // lines: 68 characters give 64 and 4.
        while (true) {
            const size_t end = text.find("\r\n", start);
            lines.push_back((end == std::string::npos ? text.size() : end) - start);
            if (end == std::string::npos) break;
            start = end + 2;
        }
        EXPECT_EQ(lines, c.lines) << c.bytes;
        // Breaks are CR LF pairs and nothing else.
        EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\r')), lines.size() - 1);
        EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), lines.size() - 1);
        EXPECT_NE(text.substr(text.size() >= 2 ? text.size() - 2 : 0), "\r\n");
        EXPECT_EQ(Base64::decodeToString(text), bytes) << c.bytes;
    }
}

TEST(Base64, DecoderSkipsCharactersOutsideTheAlphabet) {
    // The URL-style characters - and _ count as foreign too. The explicit length 9 keeps the zero
    // byte inside its string.
    const std::string cases[] = {
        "Zm9v\r\nYmFy",     " Zm9v YmFy ", "Z*m9v-Y_m.F\x01y", std::string("Zm9v\0YmFy", 9),
        "Zm9v\xc3\xa9YmFy", "%Zm9vYmFy%",
    };
    for (const std::string& text : cases) EXPECT_EQ(Base64::decodeToString(text), "foobar");
}

TEST(Base64, PaddingIsOptionalAndEndsTheData) {
    // Two characters carry 12 bits: one byte, and four bits that are dropped.
    EXPECT_EQ(Base64::decodeToString("Zg"), "f");
    EXPECT_EQ(Base64::decodeToString("Zm8"), "fo");
    EXPECT_EQ(Base64::decodeToString("Zg==Zm9v"), "f");
    EXPECT_EQ(Base64::decodeToString("Z"), "");  // six bits make no byte
    EXPECT_EQ(Base64::decodeToString("===="), "");
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    const auto decoded = Base64::decode(Base64::encode(bytes));
    ASSERT_EQ(decoded.size(), bytes.size());
    for (int i = 0; i < 256; ++i) EXPECT_EQ(decoded[size_t(i)], uint8_t(i));
}
