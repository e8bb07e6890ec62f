/*
 * Runs XmlParser over documents held in strings and checks the calls it makes to its delegate. A
 * Recorder turns those calls into lines in one list, so names, text and their order are compared
 * together. The calls arrive while parse() runs, so the list is complete when it returns. A failed
 * parse shows in three places that must agree: the false result, parserError(), and a last "!code"
 * line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/XmlParser.h"

using namespace platform;

namespace {

// Writes every event as a line: "<name a=1 b=2", "'text'", ">name", "!error".
class Recorder : public XmlParserDelegate {
public:
    // Kept across parses, so a test that reads a second document with the same recorder clears it
    // first.
    std::vector<std::string> events;
    // Counts the full length of the text, since the lines in `events` keep only its first 200
    // bytes.
    std::size_t textBytes = 0;
    // Aborts on the start of this element, with `abortError` when set.
    std::string abortAt;
    // Left empty, the abort is made without an error, and the parser supplies
    // kXMLParserDelegateAbortedParseError.
    std::optional<Error> abortError;

    // Attributes are written in the order XmlAttributes iterates: "name" comes before "version" in
    // the first test although the document has them the other way round.
    void didStartElement(const std::string& name, const XmlAttributes& attributes) override {
        std::string line = "<" + name;
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
        events.push_back(line);
        // The line is stored before aborting, so the element that stops the parse is still the
        // last one seen, as in "<stop" followed by "!7".
        if (name == abortAt) abortError ? abortParsing(*abortError) : abortParsing();
    }
    void foundCharacters(const std::string& text) override {
        textBytes += text.size();
        events.push_back("'" + text.substr(0, 200) + "'");
    }
    void didEndElement(const std::string& name) override { events.push_back(">" + name); }
    void parseErrorOccurred(const Error& error) override {
        events.push_back("!" + std::to_string(error.code));
    }
};

using Events = std::vector<std::string>;

}  // namespace

TEST(XmlParser, ElementsAttributesAndText) {
    Recorder recorder;
    XmlParser parser(recorder);
    ASSERT_TRUE(parser.parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<feed version="2" name="Zürich &amp; more"><item id="1">Sun</item><item/></feed>)"));
    EXPECT_FALSE(parser.parserError());
    // The line break after the XML declaration lies outside the root, so no text event precedes
    // "<feed".
    EXPECT_EQ(recorder.events, (Events{"<feed name=Zürich & more version=2", "<item id=1", "'Sun'",
                                       ">item", "<item", ">item", ">feed"}));
}

TEST(XmlParser, TextRunsArriveWhole) {
    // Expat hands these over in several pieces (entities, CDATA, line ends); the delegate
    // gets each run between tags once.
    Recorder recorder;
    XmlParser parser(recorder);
    ASSERT_TRUE(parser.parse("<a>x &lt; y\r\nand <![CDATA[<b>&amp;]]> &#233;&#x41;<c/>tail</a>"));
    // Traced: "&lt;" becomes "<", "\r\n" becomes "\n", "&amp;" inside CDATA stays as written, and
    // the two character references give "é" and "A". The tag <c/> ends the run, so "tail" is a
    // second one.
    EXPECT_EQ(recorder.events,
              (Events{"<a", "'x < y\nand <b>&amp; éA'", "<c", ">c", "'tail'", ">a"}));
}

TEST(XmlParser, ADelegateMayLeaveCDATAUnread) {
    struct PlainText : Recorder {
        bool readsCDATA() const override { return false; }
    } recorder;
    XmlParser parser(recorder);
    ASSERT_TRUE(parser.parse("<a>x <![CDATA[<b>&amp;]]> y<c><![CDATA[only]]></c></a>"));
    // A skipped section does not split the run: "x " and " y" arrive as one text with two spaces.
    // An element holding nothing but CDATA gives no text event.
    EXPECT_EQ(recorder.events, (Events{"<a", "'x  y'", "<c", ">c", ">a"}));
}

TEST(XmlParser, LongTextAcrossInputSlices) {
    std::string text;
    // Running numbers make the text about three million bytes long without a repeating pattern.
    for (int i = 0; text.size() < 3'000'000; ++i) text += std::to_string(i) + " ";
    Recorder recorder;
    XmlParser parser(recorder);
    ASSERT_TRUE(parser.parse("<a>" + text + "</a>"));
    // Start, one text and end: however many pieces the input is read in, the delegate gets a
    // single run.
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.textBytes, text.size());
    EXPECT_EQ(recorder.events[1], "'" + text.substr(0, 200) + "'");
}

TEST(XmlParser, DelegateAbortsWithItsOwnError) {
    Recorder recorder;
    recorder.abortAt = "stop";
    recorder.abortError = Error{"FeedErrorDomain", 7, "enough"};
    XmlParser parser(recorder);
    EXPECT_FALSE(parser.parse("<a>one<stop>two</stop><after/></a>"));
    ASSERT_TRUE(parser.parserError());
    EXPECT_EQ(*parser.parserError(), *recorder.abortError);
    // Nothing of "two", </stop> or <after/> arrives once the delegate has aborted, but the error
    // is still reported to it.
    EXPECT_EQ(recorder.events, (Events{"<a", "'one'", "<stop", "!7"}));
}

TEST(XmlParser, DelegateAbortsWithoutAnError) {
    Recorder recorder;
    recorder.abortAt = "b";
    XmlParser parser(recorder);
    EXPECT_FALSE(parser.parse("<a><b/></a>"));
    ASSERT_TRUE(parser.parserError());
    EXPECT_EQ(parser.parserError()->domain, kXMLParserErrorDomain);
    EXPECT_EQ(parser.parserError()->code, kXMLParserDelegateAbortedParseError);

    // The parser is usable again and the old abort is forgotten.
    recorder.abortAt.clear();
    recorder.events.clear();
    EXPECT_TRUE(parser.parse("<a><b/></a>"));
    EXPECT_FALSE(parser.parserError());
    EXPECT_EQ(recorder.events, (Events{"<a", "<b", ">b", ">a"}));
}

TEST(XmlParser, MalformedAndTruncatedDocumentsFail) {
    struct Case {
        const char* xml;
        const char* where;  // the line and column the message names
    };
    for (const Case& c :
         {Case{"", "line 1"}, Case{"not xml", "line 1, column 0"},
          Case{"<a>\n<b>\n</a>", "line 3, column 2"}, Case{"<a><b>text", "line 1, column 10"},
          Case{"<a x='1' x='2'/>", "line 1"}, Case{"<a>&undefined;</a>", "line 1, column 3"},
          Case{"<a></a><b/>", "line 1, column 7"}, Case{"<a>\xff\xfe</a>", "line 1"}}) {
        SCOPED_TRACE(c.xml);
        Recorder recorder;
        XmlParser parser(recorder);
        EXPECT_FALSE(parser.parse(c.xml));
        ASSERT_TRUE(parser.parserError());
        const Error& error = *parser.parserError();
        EXPECT_EQ(error.domain, kXMLParserErrorDomain);
        EXPECT_NE(error.code, 0);
        EXPECT_NE(error.description.find(c.where), std::string::npos) << error.description;
        // Fatal on purpose: back() on an empty vector is undefined.
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back(), "!" + std::to_string(error.code));
    }
}

TEST(XmlParser, InternalEntitiesExpand) {
    Recorder recorder;
    XmlParser parser(recorder);
    ASSERT_TRUE(parser.parse(R"(<!DOCTYPE r [<!ENTITY c "(c) Nubi">]><r>&c; &c;</r>)"));
    // Both expansions and the space between them form one run.
    EXPECT_EQ(recorder.events, (Events{"<r", "'(c) Nubi (c) Nubi'", ">r"}));
}

TEST(XmlParser, ExternalEntitiesAreNeverLoaded) {
    struct Case {
        const char* xml;
        bool ok;
        Events events;
    };
    const Case cases[] = {
        // A reference to an external entity is refused.
        {R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r>&x;</r>)", false, {"<r"}},
        // An external parameter entity or DTD is not read; what it would declare stays unknown.
        {R"(<!DOCTYPE r [<!ENTITY % p SYSTEM "file:///etc/passwd"> %p;]><r>&x;</r>)",
         true,
         {"<r", ">r"}},
        {R"(<!DOCTYPE r SYSTEM "file:///etc/passwd"><r>ok</r>)", true, {"<r", "'ok'", ">r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Recorder recorder;
        XmlParser parser(recorder);
        // The second case succeeds where "&undefined;" in the malformed documents fails: with a
        // parameter entity left unread, an undeclared &x; may have been declared there, so it is
        // skipped without text.
        EXPECT_EQ(parser.parse(c.xml), c.ok);
        if (!c.ok) {
            ASSERT_TRUE(parser.parserError());
            EXPECT_NE(parser.parserError()->description.find("external entity"), std::string::npos)
                << parser.parserError()->description;
            // Dropping the "!" line leaves what was delivered before the refusal, so the failing
            // case can be compared like the others.
            recorder.events.pop_back();  // the error
        }
        EXPECT_EQ(recorder.events, c.events);
    }
}

TEST(XmlParser, EntityExpansionBlowupsAreRefused) {
    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol0 "lol">)";
    // Each level holds ten of the one below, so lol9 stands for 10^9 times "lol", three billion
    // bytes from a document of about a kilobyte.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&lol" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><lolz>&lol9;</lolz>";

    // One big entity used many times grows the output quadratically in the input.
    std::string quadratic = "<!DOCTYPE q [<!ENTITY big \"" + std::string(50000, 'a') + "\">]><q>";
    // 2000 uses of 50,000 bytes would give 100 million bytes from roughly 60,000 bytes of input.
    for (int i = 0; i < 2000; ++i) quadratic += "&big;";
    quadratic += "</q>";

    for (const std::string* xml : {&laughs, &quadratic}) {
        Recorder recorder;
        XmlParser parser(recorder);
        EXPECT_FALSE(parser.parse(*xml));
        // Bounds what reaches the delegate before the refusal, since some expanded text may
        // already have been handed over.
        EXPECT_LT(recorder.textBytes, 10'000'000u);
        ASSERT_TRUE(parser.parserError());
        EXPECT_EQ(parser.parserError()->domain, kXMLParserErrorDomain);
        EXPECT_NE(parser.parserError()->description.find("amplification"), std::string::npos)
            << parser.parserError()->description;
    }
}

// Elements nested deeper than the limit are refused as soon as one opens, with what the delegate
// saw up to there; the parser reads the next document as usual.
TEST(XmlParser, ElementsNestedTooDeeplyAreRefused) {
    auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i) xml += "<e>";
        for (int i = 0; i < depth; ++i) xml += "</e>";
        return xml;
    };
    // The deepest document that fits, the shallowest that does not, and one far beyond, which must
    // stop at the same place as the second.
    for (const int depth : {kXMLParserMaxDepth, kXMLParserMaxDepth + 1, 200000}) {
        SCOPED_TRACE(depth);
        Recorder recorder;
        XmlParser parser(recorder);
        const bool fits = depth <= kXMLParserMaxDepth;
        EXPECT_EQ(parser.parse(nested(depth)), fits);
        // The start events expected: one for each level up to the limit, so 256 even for the
        // document with 200000.
        const Events opened(size_t(std::min(depth, kXMLParserMaxDepth)), "<e");
        if (fits) {
            EXPECT_FALSE(parser.parserError());
            ASSERT_EQ(recorder.events.size(), 2 * size_t(depth));
            EXPECT_TRUE(std::equal(opened.begin(), opened.end(), recorder.events.begin()));
            EXPECT_EQ(recorder.events.back(), ">e");
            continue;
        }
        ASSERT_TRUE(parser.parserError());
        const Error& error = *parser.parserError();
        EXPECT_EQ(error.domain, kXMLParserErrorDomain);
        EXPECT_EQ(error.code, kXMLParserInternalError);
        // The 256 accepted "<e>" tags take three columns each, so the tag that goes too deep
        // starts at column 768, whatever the total depth.
        EXPECT_EQ(error.description, "elements nested deeper than 256 at line 1, column 768");
        Events expected = opened;
        expected.push_back("!" + std::to_string(kXMLParserInternalError));
        EXPECT_EQ(recorder.events, expected);

        // The same parser must start again from depth zero after a refusal.
        recorder.events.clear();
        EXPECT_TRUE(parser.parse("<a><b/></a>"));
        EXPECT_EQ(recorder.events, (Events{"<a", "<b", ">b", ">a"}));
    }
}
