// Feeds arbitrary bytes to the XML parser; a delegate that aborts on one element name checks
// that no event follows an abort, that no element deeper than the limit reaches it, and that
// failure and error always go together.
#include "platform/XmlParser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

class Checker : public platform::XmlParserDelegate {
public:
    bool aborted = false;
    int errors = 0;
    int depth = 0;

    void didStartElement(const std::string& name, const platform::XmlAttributes&) override {
        event();
        if (++depth > platform::kXMLParserMaxDepth) std::abort();
        if (name == "abort") {
            aborted = true;
            abortParsing();
        }
    }
    void foundCharacters(const std::string& text) override {
        event();
        if (text.empty()) std::abort();
    }
    void didEndElement(const std::string&) override {
        event();
        --depth;
    }
    void parseErrorOccurred(const platform::Error&) override { ++errors; }

private:
    void event() {
        if (aborted || errors) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Checker checker;
    platform::XmlParser parser(checker);
    const bool ok = parser.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (ok == parser.parserError().has_value()) std::abort();
    if (checker.errors != (ok ? 0 : 1)) std::abort();
    if (checker.aborted && ok) std::abort();
    return 0;
}
