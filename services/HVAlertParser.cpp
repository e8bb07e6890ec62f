/*
 * Fills the record list from start tags alone, as all that is needed stands in attributes; each
 * parse first resets what the last one left.
 */
#include "services/HVAlertParser.h"

namespace services {

namespace {

// The view points into the attribute map, so it must not outlive the callback. For a missing
// attribute it is empty, which reads as 0 or as no date.
std::string_view alertAttribute(const platform::XmlAttributes& attributes, const char* name) {
    const auto it = attributes.find(name);
    return it == attributes.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

HVAlertParseResult HVAlertParser::parseWithData(std::optional<std::string_view> data) {
    error_.reset();
    alertList_.clear();
    lid_ = 0;
    // No data gives no list at all, while a document without alerts gives an empty one.
    if (!data) return {};
    platform::XmlParser parser(*this);
    if (!parser.parse(*data) && !error_) error_ = parser.parserError();
    return {std::move(alertList_)};
}

void HVAlertParser::didStartElement(const std::string& name,
                                    const platform::XmlAttributes& attributes) {
    if (name == "alerts") {
        lid_ = integerValue(alertAttribute(attributes, "lid"));
        alertList_.clear();
    } else if (name == "alert") {
        auto alert = std::make_shared<HVAlertDescriptor>();
        alert->setType(integerValue(alertAttribute(attributes, "type")));
        alert->setSeverity(integerValue(alertAttribute(attributes, "severity")));
        alert->setStartDTG(safeParseFullTimestamp(alertAttribute(attributes, "start")));
        alert->setEndDTG(safeParseFullTimestamp(alertAttribute(attributes, "end")));
        alertList_.push_back(std::move(alert));
    }
}

}  // namespace services
