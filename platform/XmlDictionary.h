#pragma once
// XML as nested dictionaries, for feeds that are read by key rather than event by event.
//
// Each element becomes a value under its name in its parent's dictionary:
//   - an element with text only (no attributes, no children) is its trimmed text, "" when
//     empty;
//   - any other element is a dictionary: its attributes under their names with a leading "_",
//     its children under their names, and its trimmed text, when not empty, under "__text";
//   - a name that occurs more than once in one element (repeated children, or a child that
//     shares its key with an attribute or "__text") holds an array of the values in document
//     order; a single occurrence holds the value itself.
// The whole document is a dictionary with one key, the root element's name.
//
// Documents larger, deeper or with more elements or text than the limits are refused, so
// that a hostile feed cannot exhaust the stack or the memory of the one who reads it.
#include <QVariantMap>
#include <cstddef>
#include <string_view>

#include "platform/Result.h"

namespace platform {

inline constexpr char kXmlTextKey[] = "__text";

struct XmlDictionaryLimits {
    std::size_t maxBytes = std::size_t(8) << 20;      // the document
    std::size_t maxDepth = 64;                        // nesting of elements
    std::size_t maxElements = std::size_t(1) << 18;   // elements in all
    std::size_t maxTextBytes = std::size_t(8) << 20;  // text and attribute values in all
};

// The document's dictionary, or the parser's error (domain kXMLParserErrorDomain) when it is
// malformed or past a limit.
Result<QVariantMap> dictionaryForXMLData(std::string_view data,
                                         const XmlDictionaryLimits& limits = {});

}  // namespace platform
