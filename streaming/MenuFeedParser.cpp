/*
 * Builds the menu tree from XML events, for both kinds of feed, with grib_ choosing the few steps
 * that differ. A request goes through the fetch into parseData, which resets the per-document
 * state and then drives the element callbacks. A start element creates an object and holds it as
 * the current one; the matching end element attaches it to its parent, so children are in place
 * before their container is. Before an entry is kept, keepEntry checks it against two bounds, and
 * the callbacks skip whatever belongs to a refused one.
 */
#include "streaming/MenuFeedParser.h"

#include <cstdio>
#include <utility>

#include "platform/Dispatch.h"
#include "streaming/FeedText.h"

namespace streaming {
namespace {

using platform::attribute;

// A missing attribute reads as an empty string, just like one that is present but empty. Where the
// difference matters, the callers use attribute() directly.
std::string text(const platform::XmlAttributes& a, const char* key) {
    const std::string* v = attribute(a, key);
    return v ? *v : std::string();
}

float floatValue(const platform::XmlAttributes& a, const char* key) {
    const std::string* v = attribute(a, key);
    return v ? float(feedDoubleValue(*v)) : 0.0f;
}

}  // namespace

void MenuFeedParser::parseURL(const std::string& url) { run(url, {}); }

void MenuFeedParser::parseURLWithCompletionHandler(const std::string& url,
                                                   CompletionHandler handler) {
    run(url, handler);
}

void MenuFeedParser::run(const std::string& url, const CompletionHandler& handler) {
    lastError_.reset();
    FeedResponse response = fetchFeed(url, timeout_, deadline_);
    if (!response.data) {
        lastError_ = response.error;
        reportFailure(response.error);
        if (handler) handler(std::nullopt);
        return;
    }
    parseData(*response.data, handler);
}

void MenuFeedParser::parseData(std::string_view data, const CompletionHandler& handler) {
    lastError_.reset();
    content_.clear();
    kept_ = {};
    told_ = {};
    // The single zero is the count for the top level, so back() is valid before any group opens.
    // From here on listItems_ holds one element more than groupStack_.
    listItems_.assign(1, 0);
    productAreas_ = 0;
    droppedGroups_ = 0;
    groupStack_.clear();
    currentProduct_.reset();
    currentArea_.reset();
    platform::XmlParser parser(*this);
    const bool ok = parser.parse(data);
    // Holding self keeps the parser alive until the queued report runs. shared_from_this() throws
    // unless a shared pointer already owns the parser.
    auto self = shared_from_this();
    if (ok) {
        // The delegate is read when the queued report runs, not now.
        platform::dispatchMain([self, result = content_] { self->reportFinish(result); });
    } else {
        lastError_ = parser.parserError();
        platform::dispatchMain(
            [self, error = parser.parserError()] { self->reportFailure(error); });
    }
    if (handler) handler(content_);
}

void MenuFeedParser::didStartElement(const std::string& name, const platform::XmlAttributes& a) {
    if (grib_) currentElementName_ = name;
    if (name == "Config") {
        // Replaces the whole map. Groups copy iconBaseURL as they start, so a Config element
        // affects only the groups that come after it.
        config_ = FeedConfig(a.begin(), a.end());
    } else if (name == "MapGroup") {
        // The depth test comes first so that groups inside a dropped one use up no budget. Each is
        // still counted: a dropped group with one nested group raises droppedGroups_ to 2, and
        // their two end tags bring it back to 0.
        if (droppedGroups_ > 0 || !keepEntry(Entry::Group, listItems_.back())) {
            ++droppedGroups_;
            return;
        }
        // Counted at the start because a group joins its parent's list only at its end. The
        // parent's count must rise before the new group's own zero is pushed, since back() then
        // means the new group.
        ++listItems_.back();
        listItems_.push_back(0);
        auto group = std::make_shared<MapGroupDescriptor>();
        if (!grib_) group->setGroupID(text(a, "id"));
        group->setName(text(a, "name"));
        group->setGroupType(text(a, "groupType"));
        group->setPrefix(text(a, "prefix"));
        group->setIconImg(text(a, "iconImg"));
        group->setDesc(text(a, "description"));
        group->setMoreInfo(text(a, "moreInfo"));
        auto base = config_.find("iconBaseURL");
        if (base != config_.end()) group->setIconImgBaseURL(base->second);
        groupStack_.push_back(std::move(group));
    } else if (name == "MapParameterDescriptor") {
        // Nothing of a dropped product lands in another one.
        currentProduct_.reset();
        currentArea_.reset();
        productAreas_ = 0;
        if (droppedGroups_ > 0 || !keepEntry(Entry::Product, listItems_.back())) return;
        ++listItems_.back();
        auto p = std::make_shared<MapParameterDescriptor>();
        p->setParamID(text(a, "id"));
        p->setName(text(a, "name"));
        p->setDesc(text(a, "description"));
        // Set only when present, so a missing attribute leaves the value the descriptor was built
        // with.
        if (auto v = attribute(a, "transparent")) p->setTransparent(*v);
        p->setBaseURL(text(a, "baseURL"));
        p->setPattern(text(a, "pattern"));
        if (auto v = attribute(a, "dateFormat")) p->setDateFormat(*v);
        p->setPreview(feedBoolValue(text(a, "preview")));
        p->setOpacity(floatValue(a, "opacity"));
        p->setLegend(text(a, "legend"));
        p->setForecast(feedBoolValue(text(a, "forecast")));
        if (!grib_) {
            p->setNgAlias(feedIntegerValue(text(a, "ngalias")));
            p->setServiceType(std::uint32_t(feedIntegerValue(text(a, "serviceType"))));
        }
        currentProduct_ = std::move(p);
    } else if (name == "MapArea") {
        // Cleared before the check, so the rectangles of a refused area are not added to the
        // previous one.
        currentArea_.reset();
        if (!currentProduct_ || !keepEntry(Entry::Area, productAreas_)) return;
        ++productAreas_;
        currentArea_ = std::make_shared<MapArea>();
        currentArea_->setName(text(a, "name"));
        currentArea_->setMinZoom(text(a, "minZoom"));
        currentArea_->setMaxZoom(text(a, "maxZoom"));
    } else if (name == "BoundingRect") {
        if (currentArea_ && keepEntry(Entry::Rectangle, currentArea_->boundingRects().size())) {
            currentArea_->boundingRects().push_back(std::make_shared<BoundingRect>(
                floatValue(a, "latitude1"), floatValue(a, "longitude1"), floatValue(a, "latitude2"),
                floatValue(a, "longitude2")));
        }
    } else if (grib_ && name == "PressureLevels") {
        currentLevelList_.emplace();
    } else if (grib_ && name == "Level") {
        currentLevel_.emplace();
    }
}

void MenuFeedParser::foundCharacters(const std::string& chars) {
    // Appends because a parser may deliver one text in several pieces. currentElementName_ still
    // says "Level" after the end tag, and the reset of currentLevel_ is what keeps the whitespace
    // that follows out.
    if (grib_ && currentElementName_ == "Level" && currentLevel_) currentLevel_->append(chars);
}

// Success uses up budget, so callers test their other conditions first. With 256 items already
// started in a group, the next product fails 256 < 256 and is refused without touching kept_,
// leaving that budget for later groups.
bool MenuFeedParser::keepEntry(Entry kind, size_t inList) {
    struct Bound {
        const char* name;
        size_t inList, inAll;
    };
    // Indexed by the value of Entry, so the rows must stay in the order of the enumerators.
    static constexpr Bound kBounds[] = {
        {"groups", kMaxItemsPerGroup, kMaxMenuGroups},
        {"products", kMaxItemsPerGroup, kMaxMenuProducts},
        {"areas", kMaxAreasPerProduct, kMaxMenuAreas},
        {"rectangles", kMaxRectanglesPerArea, kMaxMenuRectangles},
        {"levels", kMaxLevelsPerProduct, kMaxMenuLevels},
    };
    const auto k = size_t(kind);
    const Bound& bound = kBounds[k];
    if (inList < bound.inList && kept_[k] < bound.inAll) {
        ++kept_[k];
        return true;
    }
    // exchange() returns the old flag while setting it, which limits the message to one per kind
    // and document.
    if (!std::exchange(told_[k], true))
        std::fprintf(stderr,
                     "MenuFeedParser: the %s names more %s than it keeps (%zu in a list, %zu in "
                     "all); the first are kept\n",
                     grib_ ? "GRIB menu" : "map menu", bound.name, bound.inList, bound.inAll);
    return false;
}

void MenuFeedParser::appendItem(const MapMenuItemPtr& item) {
    if (groupStack_.empty()) {
        content_.push_back(item);
    } else {
        groupStack_.back()->items().push_back(item);
    }
}

void MenuFeedParser::didEndElement(const std::string& name) {
    if (name == "MapGroup") {
        if (droppedGroups_ > 0) {
            --droppedGroups_;
            return;
        }
        if (groupStack_.empty()) return;
        // The group leaves the stack before appendItem runs; otherwise back() would be the group
        // itself and it would become its own child. listItems_ is popped along with it to keep the
        // two in step.
        auto group = std::move(groupStack_.back());
        groupStack_.pop_back();
        listItems_.pop_back();
        appendItem(group);  // to its parent once complete
    } else if (name == "MapParameterDescriptor") {
        // A product nested in a product has already been placed: nothing is left to append.
        if (currentProduct_) appendItem(currentProduct_);
        currentProduct_.reset();
    } else if (name == "MapArea") {
        // An area past the bound leaves the product the last one kept.
        if (currentProduct_ && currentArea_) currentProduct_->setMapArea(currentArea_);
        currentArea_.reset();
    } else if (grib_ && name == "Level") {
        // keepEntry stands last so that a level without a list or a product costs no budget.
        if (currentLevelList_ && currentLevel_ && currentProduct_ &&
            keepEntry(Entry::Level, currentLevelList_->size()))
            currentLevelList_->push_back(*currentLevel_);
        currentLevel_.reset();
    } else if (grib_ && name == "PressureLevels") {
        if (currentProduct_ && currentLevelList_)
            currentProduct_->setPressureLevels(*currentLevelList_);
        // With no list open, a Level outside PressureLevels is ignored until the next list starts.
        currentLevelList_.reset();
    }
}

}  // namespace streaming
