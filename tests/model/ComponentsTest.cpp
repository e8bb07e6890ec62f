/*
 * Checks the conversion between hex colours, byte channels and QColor in both directions,
 * including clamping, truncation and the refusal of malformed text.
 */
#include <gtest/gtest.h>

#include "model/Components.h"

using model::Components;

TEST(ComponentsTest, HexNumberGivesItsChannels) {
    const QColor color = Components::colorWithHex(0x336699u);
    EXPECT_NEAR(Components::redComponent(color), 0.2, 1e-6);
    EXPECT_NEAR(Components::greenComponent(color), 0.4, 1e-6);
    EXPECT_NEAR(Components::blueComponent(color), 0.6, 1e-6);
    EXPECT_FLOAT_EQ(color.alphaF(), 1.0f);
    EXPECT_EQ(Components::asHex(color), "#336699");
}

TEST(ComponentsTest, HexTextWithAlpha) {
    const auto color = Components::colorWithHex(QStringLiteral("#FF8000"), 0.5f);
    ASSERT_TRUE(color);
    EXPECT_FLOAT_EQ(Components::redComponent(*color), 1.0f);
    EXPECT_NEAR(Components::greenComponent(*color), 128.0 / 255.0, 1e-6);
    EXPECT_FLOAT_EQ(Components::blueComponent(*color), 0.0f);
    // QColor holds its channels in 16 bits, so 0.5 does not come back exactly.
    EXPECT_NEAR(color->alphaF(), 0.5, 1e-4);
    EXPECT_EQ(Components::asHex(*color), "#ff8000");
    EXPECT_EQ(Components::asHex(*Components::colorWithHex(QStringLiteral("#ab0C9f"), 1)),
              "#ab0c9f");
}

TEST(ComponentsTest, AsHexCutsTowardsZero) {
    // 0.999 * 255 is 254.7 and is cut to 254, or fe; likewise 127.5 becomes 7f below.
    EXPECT_EQ(Components::asHex(QColor::fromRgbF(0.999f, 0.0f, 1.0f)), "#fe00ff");
    EXPECT_EQ(Components::asHex(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), "#7f7f7f");
}

// Because asHex cuts instead of rounding, a channel stored slightly too low would lose a whole
// step, so all 256 values are tried.
TEST(ComponentsTest, EveryByteSurvivesTheRoundTrip) {
    for (int value = 0; value < 256; ++value) {
        const QColor color = Components::colorWith8BitRed(value, 255 - value, value, 1.0f);
        EXPECT_EQ(Components::asHex(color),
                  QString::asprintf("#%02x%02x%02x", value, 255 - value, value))
            << value;
    }
}

TEST(ComponentsTest, ChannelsOutsideTheRangeAreClamped) {
    const QColor color = Components::colorWith8BitRed(300, -5, 255, 2.0f);
    EXPECT_TRUE(color.isValid());
    EXPECT_EQ(Components::asHex(color), "#ff00ff");
    EXPECT_FLOAT_EQ(color.alphaF(), 1.0f);
}

TEST(ComponentsTest, MalformedTextGivesNothing) {
    // Some entries have the right length and fail only by content, such as the sign in "#-F8000".
    // The accented letter is two bytes but one character, which also makes seven. Its literal is
    // split because a hex escape would otherwise swallow the following F8000.
    for (const char* text : {"", "#", "FF8000", "#FF800", "#FF80000", "#GG0000", "#FF 800",
                             "#ff800g", "0xFF8000", "##F8000", "#-F8000",
                             "#\xc3\xa9"
                             "F8000"}) {
        EXPECT_FALSE(Components::colorWithHex(QString::fromUtf8(text), 1.0f)) << text;
    }
}
