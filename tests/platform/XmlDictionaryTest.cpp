/*
 * Turns small XML documents into nested maps with dictionaryForXMLData and compares the whole
 * result, so a lost, extra or misplaced value shows. In the expected maps an attribute's key gets
 * a leading "_", an element's own text goes under "__text" when the element also has attributes or
 * children, and repeated names become a list. The later tests feed documents that must fail, first
 * malformed ones, then ones past a limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/XmlDictionary.h"
#include "platform/XmlParser.h"

using namespace platform;

namespace {

// A failed parse is recorded as a test failure and gives an empty map, so the caller's comparison
// can still run without reading a value from an error result.
QVariantMap read(std::string_view xml, const XmlDictionaryLimits& limits = {}) {
    auto result = dictionaryForXMLData(xml, limits);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description);
    return result.ok() ? *result : QVariantMap{};
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

TEST(XmlDictionary, AttributesTextAndChildren) {
    const QVariantMap doc = read(R"(<?xml version="1.0" encoding="UTF-8"?>
<feed version="2">
  <title>  Storms &amp; more
  </title>
  <empty/>
  <item id="7">  Sun  </item>
  <item><lon>1.5</lon></item>
  <item>plain</item>
  <note kind="x"/>
</feed>)");
    // The three items show the three shapes a value takes: attribute plus text is a map with
    // "__text", a child alone is a map without it, and plain text is a bare string.
    const QVariantMap expected{
        {"feed",
         QVariantMap{
             {"_version", "2"},
             {"title", "Storms & more"},
             {"empty", ""},
             {"item", QVariantList{QVariantMap{{"_id", "7"}, {"__text", "Sun"}},
                                   QVariantMap{{"lon", "1.5"}}, "plain"}},
             {"note", QVariantMap{{"_kind", "x"}}},
         }},
    };
    EXPECT_EQ(doc, expected);
}

TEST(XmlDictionary, TheRootIsTheOneKeyAndATextOnlyRootIsItsText) {
    EXPECT_EQ(read("<a> x </a>"), (QVariantMap{{"a", "x"}}));
    EXPECT_EQ(read("<a><b/></a>"), (QVariantMap{{"a", QVariantMap{{"b", ""}}}}));
}

TEST(XmlDictionary, MixedTextIsJoinedAndTrimmed) {
    // Trimming is done on the joined text: " left " and " right " meet with two spaces between
    // them, and those stay.
    EXPECT_EQ(read("<a> left <b>in</b> right </a>"),
              (QVariantMap{{"a", QVariantMap{{"b", "in"}, {"__text", "left  right"}}}}));
}

TEST(XmlDictionary, KeysThatCollideBecomeArraysInsteadOfLosingAValue) {
    // A child named like an attribute's key or like the text key is a repeat of that key.
    EXPECT_EQ(read(R"(<a hour="1"><_hour>2</_hour>text<__text>t</__text></a>)"),
              (QVariantMap{{"a", QVariantMap{{"_hour", QVariantList{"1", "2"}},
                                             {"__text", QVariantList{"t", "text"}}}}}));
}

TEST(XmlDictionary, ManyRepeatedChildrenKeepTheirOrder) {
    std::string xml = "<a>";
    for (int i = 0; i < 5000; ++i) xml += "<n>" + std::to_string(i) + "</n>";
    xml += "</a>";
    // Values stay strings, numbers included.
    const QVariantList list = read(xml)["a"].toMap()["n"].toList();
    ASSERT_EQ(list.size(), 5000);
    EXPECT_EQ(list.front(), "0");
    EXPECT_EQ(list.back(), "4999");
}

TEST(XmlDictionary, RefusesMalformedDocuments) {
    for (const char* xml : {"", "<a>", "<a></b>", "text", "<a/><b/>"}) {
        SCOPED_TRACE(xml);
        const auto result = dictionaryForXMLData(xml);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, kXMLParserErrorDomain);
    }
}

TEST(XmlDictionary, LimitsRefuseHostileDocuments) {
    XmlDictionaryLimits limits;
    limits.maxBytes = 1000;
    limits.maxDepth = 8;
    limits.maxElements = 20;
    limits.maxTextBytes = 100;
    struct Case {
        const char* name;
        std::string xml;
        bool ok;
    };
    // Counts include the root: "<r>" and 19 children make the 20 elements allowed. Text is
    // measured after expansion: the entity is declared with 60 bytes, but two uses make 120, past
    // 100. The last document is 1007 bytes with its tags.
    const Case cases[] = {
        {"depth at the limit", repeated("<a>", 8) + repeated("</a>", 8), true},
        {"one level deeper", repeated("<a>", 9) + repeated("</a>", 9), false},
        {"elements at the limit", "<r>" + repeated("<a/>", 19) + "</r>", true},
        {"one element more", "<r>" + repeated("<a/>", 20) + "</r>", false},
        {"text at the limit", "<r>" + std::string(100, 'x') + "</r>", true},
        {"text past the limit", "<r>" + std::string(101, 'x') + "</r>", false},
        {"attribute values count as text", "<r v=\"" + std::string(101, 'x') + "\"/>", false},
        {"entities count as their expansion",
         "<!DOCTYPE r [<!ENTITY e \"" + std::string(60, 'x') + "\">]><r>&e;&e;</r>", false},
        {"larger than allowed", "<r>" + std::string(1000, ' ') + "</r>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = dictionaryForXMLData(c.xml, limits);
        EXPECT_EQ(result.ok(), c.ok);
        if (!result.ok()) {
            EXPECT_NE(result.error().description.find("refused"), std::string::npos);
        }
    }
}

TEST(XmlDictionary, DefaultLimitsStopDeepNesting) {
    // "deeply" in the message shows that the depth limit stopped this, not the size or element
    // limit.
    const auto result = dictionaryForXMLData(repeated("<a>", 100000) + repeated("</a>", 100000));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().description.find("deeply"), std::string::npos);
}
