// Feeds arbitrary documents to the two catalogue menu readers (the first byte picks which)
// and walks the tree they build, so every record reached must be whole; then judges whether
// the menu and its configuration may be kept, as the catalogue client does before storing.
#include "streaming/MapMenuFeedParser.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "streaming/MapGribMenuFeedParser.h"
#include "streaming/MapService.h"
#include "streaming/NGImageDescriptor.h"

namespace {

void walk(const streaming::MapMenu& menu, int depth) {
    if (depth > 10000) std::abort();
    streaming::NGImageDescriptor request;
    request.setDtg(QDateTime::fromSecsSinceEpoch(1375963200));
    for (const auto& item : menu) {
        if (!item) std::abort();
        if (auto g = std::dynamic_pointer_cast<streaming::MapGroupDescriptor>(item)) {
            (void)g->iGroupType();
            walk(g->items(), depth + 1);
        } else if (auto p = std::dynamic_pointer_cast<streaming::MapParameterDescriptor>(item)) {
            (void)p->patternWithImageDescriptor(request);
            (void)p->opacity();
        }
    }
}

}  // namespace

// The readers report on the main queue: an application object takes the reports, and each run
// hands them out, as the app's loop would.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);  // kept for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::shared_ptr<streaming::MenuFeedParser> parser;
    if (data[0] & 1) {
        parser = streaming::MapGribMenuFeedParser::create();
    } else {
        parser = streaming::MapMenuFeedParser::create();
    }
    parser->parseData(document, [&parser](std::optional<streaming::MapMenu> menu) {
        if (!menu) std::abort();  // a document at hand always gives a list
        walk(*menu, 0);
        const bool usable = streaming::MapService::isUsableMenu(*menu, &parser->config());
        // A usable menu names a product with an address a request can be made to.
        if (usable && streaming::MapService::ungroupParameterList(*menu).empty()) std::abort();
    });
    QCoreApplication::sendPostedEvents();
    return 0;
}
