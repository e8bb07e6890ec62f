/*
 * Turns 8-bit channels, a packed integer or a hexadecimal text into a QColor, and a QColor back
 * into text; both colorWithHex forms split their input into three channels and end in
 * colorWith8BitRed, so the clamping is done in one place.
 */
#include "model/Components.h"

#include <algorithm>

namespace model {
namespace {

// The clamp comes before the division, so 300 gives 1.0 and -5 gives 0.0, both within the range
// that QColor::fromRgbF accepts.
float channel(int32_t value) { return float(double(std::clamp(value, 0, 255)) / 255.0); }

// The channel as 0 to 255, cut towards zero; computed in double so that k/255 gives k back.
int byteOf(float component) { return std::clamp(int(double(component) * 255.0), 0, 255); }

// Gives -1 for a character that is no hexadecimal digit; the caller must test for it before
// calculating.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

QColor Components::colorWith8BitRed(int32_t red, int32_t green, int32_t blue, float alpha) {
    return QColor::fromRgbF(channel(red), channel(green), channel(blue),
                            std::clamp(alpha, 0.f, 1.f));
}

QColor Components::colorWithHex(uint32_t hex) {
    return colorWith8BitRed(int32_t((hex >> 16) & 0xff), int32_t((hex >> 8) & 0xff),
                            int32_t(hex & 0xff), 1.0f);
}

std::optional<QColor> Components::colorWithHex(const QString& text, float alpha) {
    // Checked first because the loop reads up to index 6 without further tests.
    if (text.size() != 7 || text[0] != u'#') return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(text[1 + 2 * i]);
        const int low = hexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "1f" this is 1 * 16 + 15 = 31.
        channels[i] = high * 16 + low;
    }
    return colorWith8BitRed(channels[0], channels[1], channels[2], alpha);
}

QString Components::asHex(const QColor& color) {
    return QString::asprintf("#%02x%02x%02x", byteOf(redComponent(color)),
                             byteOf(greenComponent(color)), byteOf(blueComponent(color)));
}

float Components::redComponent(const QColor& color) { return color.toRgb().redF(); }
float Components::greenComponent(const QColor& color) { return color.toRgb().greenF(); }
float Components::blueComponent(const QColor& color) { return color.toRgb().blueF(); }

}  // namespace model
