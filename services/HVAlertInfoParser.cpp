/*
 * Builds the list of definitions while the XML parser runs and calls back. A start tag opens a
 * record and a text buffer, character data goes into that buffer, and the end tag closes the
 * record and appends it to the result. The open record and its buffer are set and cleared
 * together, so text outside a definition has nowhere to go. This state lives in members, so one
 * reader can do only one parse at a time.
 */
#include "services/HVAlertInfoParser.h"

#include "services/HVAlertDescriptor.h"

namespace services {

namespace {

constexpr char kWarnDescriptor[] = "WarnDescriptor";

std::optional<QString> text(const platform::XmlAttributes& attributes, const char* name) {
    const auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    return QString::fromStdString(it->second);
}

int64_t number(const platform::XmlAttributes& attributes, const char* name) {
    const auto it = attributes.find(name);
    return it == attributes.end() ? 0 : integerValue(it->second);
}

}  // namespace

HVAlertInfoParseResult HVAlertInfoParser::parseAlertInfoData(std::string_view data,
                                                             const QString& language,
                                                             const QString& locale) {
    currentString_.reset();
    currentInfo_.reset();
    currentResult_.clear();
    error_.reset();
    platform::XmlParser parser(*this);
    // A fault reported through the callback stays; the parser's own error only fills in when none
    // was reported.
    if (!parser.parse(data) && !error_) error_ = parser.parserError();
    currentString_.reset();
    currentInfo_.reset();
    return {std::move(currentResult_), language, locale};
}

void HVAlertInfoParser::didStartElement(const std::string& name,
                                        const platform::XmlAttributes& attributes) {
    if (name != kWarnDescriptor) return;
    currentString_.emplace();
    currentInfo_ = std::make_shared<HVWarnInfoDescriptor>();
    currentInfo_->title = text(attributes, "title");
    currentInfo_->extendedTitle = text(attributes, "extendedTitle");
    currentInfo_->warnId = number(attributes, "predictand_id");
    currentInfo_->severity = number(attributes, "level");
}

void HVAlertInfoParser::foundCharacters(const std::string& text) {
    if (currentString_) *currentString_ += text;
}

void HVAlertInfoParser::didEndElement(const std::string& name) {
    // An inner element of the same name replaces the open record, so the outer end tag finds none
    // and adds nothing.
    if (name != kWarnDescriptor || !currentInfo_) return;
    currentInfo_->longDescription = QString::fromStdString(currentString_.value_or(""));
    currentString_.reset();
    currentResult_.push_back(std::move(currentInfo_));
    currentInfo_.reset();
}

}  // namespace services
