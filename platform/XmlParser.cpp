#include "platform/XmlParser.h"

// Debian's expat is built with DTD support; its header only shows the entity-amplification
// controls when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace platform {

void XmlParserDelegate::abortParsing(Error error) {
    if (!abortError_) abortError_ = std::move(error);
}

void XmlParserDelegate::abortParsing() {
    abortParsing(Error{kXMLParserErrorDomain, kXMLParserDelegateAbortedParseError,
                       "The delegate aborted the parse."});
}

namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Feeding expat in slices keeps its int lengths safe for any input size, and its copy of the
// input (it buffers what it is given) small: a document refused early costs one slice.
constexpr std::size_t kSliceBytes = 64 << 10;
// Entity expansion may grow the output at most this much over the input, once the output
// passes the threshold; beyond that the document is refused ("billion laughs").
constexpr float kMaxAmplification = 100.0f;
constexpr unsigned long long kAmplificationThreshold = 1 << 20;

int XMLCALL rejectExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
    return XML_STATUS_ERROR;
}

}  // namespace

// One parse: expat's callbacks land here and go on to the delegate.
struct XmlParser::Session {
    Session(XmlParserDelegate& d, XML_Parser p) : delegate(d), parser(p) {}

    XmlParserDelegate& delegate;
    XML_Parser parser;
    std::string text;  // character data since the last tag
    int depth = 0;     // elements open
    std::optional<Error> tooDeep;
    bool stopped = false;
    bool inCDATA = false;

    // Stops expat when the delegate asked for it in the callback that just returned.
    void checkAbort() {
        if (delegate.abortError_ && !stopped) {
            stopped = true;
            XML_StopParser(parser, XML_FALSE);
        }
    }

    void flushText() {
        if (text.empty() || stopped) return;
        std::string run;
        run.swap(text);
        delegate.foundCharacters(run);
        checkAbort();
    }

    static void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts) {
        auto& s = *static_cast<Session*>(user);
        s.flushText();
        if (s.stopped) return;
        if (++s.depth > kXMLParserMaxDepth) {
            // Stopped at once: expat keeps a record of every open element until the end. The
            // place is the refused tag's, as expat tells it only inside this callback.
            s.tooDeep =
                Error{kXMLParserErrorDomain, kXMLParserInternalError,
                      "elements nested deeper than " + std::to_string(kXMLParserMaxDepth) +
                          " at line " + std::to_string(XML_GetCurrentLineNumber(s.parser)) +
                          ", column " + std::to_string(XML_GetCurrentColumnNumber(s.parser))};
            s.stopped = true;
            XML_StopParser(s.parser, XML_FALSE);
            return;
        }
        XmlAttributes attributes;
        for (int i = 0; atts[i]; i += 2) attributes.emplace(atts[i], atts[i + 1]);
        s.delegate.didStartElement(name, attributes);
        s.checkAbort();
    }

    static void XMLCALL onEnd(void* user, const XML_Char* name) {
        auto& s = *static_cast<Session*>(user);
        s.flushText();
        if (s.stopped) return;
        --s.depth;
        s.delegate.didEndElement(name);
        s.checkAbort();
    }

    static void XMLCALL onCharacters(void* user, const XML_Char* data, int length) {
        auto& s = *static_cast<Session*>(user);
        if (s.stopped || (s.inCDATA && !s.delegate.readsCDATA())) return;
        s.text.append(data, static_cast<std::size_t>(length));
    }

    static void XMLCALL onCDATAStart(void* user) { static_cast<Session*>(user)->inCDATA = true; }
    static void XMLCALL onCDATAEnd(void* user) { static_cast<Session*>(user)->inCDATA = false; }
};

bool XmlParser::parse(std::string_view data) {
    error_.reset();
    delegate_.abortError_.reset();
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        error_ = Error{kXMLParserErrorDomain, XML_ERROR_NO_MEMORY, "out of memory"};
        delegate_.parseErrorOccurred(*error_);
        return false;
    }
    XML_Parser p = parser.get();
    Session session(delegate_, p);
    XML_SetUserData(p, &session);
    XML_SetElementHandler(p, Session::onStart, Session::onEnd);
    XML_SetCharacterDataHandler(p, Session::onCharacters);
    XML_SetCdataSectionHandler(p, Session::onCDATAStart, Session::onCDATAEnd);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(p, rejectExternalEntity);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, kMaxAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p, kAmplificationThreshold);

    bool ok = true;
    do {
        const std::size_t n = std::min(data.size(), kSliceBytes);
        const bool last = n == data.size();
        ok = XML_Parse(p, data.data(), static_cast<int>(n), last) == XML_STATUS_OK;
        data.remove_prefix(n);
    } while (ok && !data.empty());

    if (ok) {
        session.flushText();
        ok = !session.stopped;
    }
    if (!ok) {
        if (delegate_.abortError_) {
            error_ = *delegate_.abortError_;
        } else if (session.tooDeep) {
            error_ = *session.tooDeep;
        } else {
            const XML_Error code = XML_GetErrorCode(p);
            error_ = Error{kXMLParserErrorDomain, static_cast<long>(code),
                           std::string(XML_ErrorString(code)) + " at line " +
                               std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                               std::to_string(XML_GetCurrentColumnNumber(p))};
        }
        delegate_.parseErrorOccurred(*error_);
    }
    delegate_.abortError_.reset();
    return ok;
}

}  // namespace platform
