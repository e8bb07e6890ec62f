#pragma once
// A delegate-style (SAX) XML parser on expat. Element names are the qualified names as written
// (no namespace processing). Adjacent character data reaches the delegate in one
// foundCharacters() call per text run between tags. External entities are never loaded,
// documents whose entities expand out of proportion are refused, and so are elements nested
// deeper than kXMLParserMaxDepth (no feed comes near it; a hostile one would make every open
// element cost memory in the parser and its delegate).
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace platform {

inline constexpr const char* kXMLParserErrorDomain = "NSXMLParserErrorDomain";
// Code of the error when a delegate aborts without giving its own.
inline constexpr long kXMLParserDelegateAbortedParseError = 512;
// Code of the error for a document nested too deeply, and the deepest nesting read.
inline constexpr long kXMLParserInternalError = 1;
inline constexpr int kXMLParserMaxDepth = 256;

using XmlAttributes = std::map<std::string, std::string>;

// The value of attribute `key`, or null when the element has none.
inline const std::string* attribute(const XmlAttributes& a, const char* key) {
    auto it = a.find(key);
    return it == a.end() ? nullptr : &it->second;
}

class XmlParser;

// Receives the parser's events. Every callback is optional.
class XmlParserDelegate {
public:
    virtual ~XmlParserDelegate() = default;

    virtual void didStartElement(const std::string& name, const XmlAttributes& attributes) {}
    virtual void foundCharacters(const std::string& text) {}
    virtual void didEndElement(const std::string& name) {}
    // Called once when parsing fails, with the error that parse() then reports.
    virtual void parseErrorOccurred(const Error& error) {}
    // Whether the text of CDATA sections is character data; a delegate that answers false
    // never sees it (as readers that take only plain text want).
    virtual bool readsCDATA() const { return true; }

protected:
    // From inside a callback: stop parsing; parse() fails with `error`.
    void abortParsing(Error error);
    void abortParsing();

private:
    friend class XmlParser;
    std::optional<Error> abortError_;
};

class XmlParser {
public:
    explicit XmlParser(XmlParserDelegate& delegate) : delegate_(delegate) {}
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Parses a whole document. Returns false when it is malformed, refused, or the delegate
    // aborted; parserError() then says why (expat's message with line and column).
    bool parse(std::string_view data);
    const std::optional<Error>& parserError() const { return error_; }

private:
    struct Session;
    XmlParserDelegate& delegate_;
    std::optional<Error> error_;
};

}  // namespace platform
