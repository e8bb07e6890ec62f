#pragma once
// Colours from 8-bit channels or hexadecimal notation, and their channels read back.
#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

namespace model {

class Components {
public:
    // Each channel (0 to 255; values outside are clamped) / 255, with the given alpha.
    static QColor colorWith8BitRed(int32_t red, int32_t green, int32_t blue, float alpha);
    // 0xRRGGBB, opaque.
    static QColor colorWithHex(uint32_t hex);
    // "#RRGGBB" (exactly seven characters, hexadecimal digits in either case). Malformed text
    // gives nothing: colour texts can come from data.
    static std::optional<QColor> colorWithHex(const QString& text, float alpha);

    // "#rrggbb": each channel x 255 cut towards zero, lower-case.
    static QString asHex(const QColor& color);

    static float redComponent(const QColor& color);
    static float greenComponent(const QColor& color);
    static float blueComponent(const QColor& color);
};

}  // namespace model
