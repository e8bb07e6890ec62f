#include "platform/XmlDictionary.h"

#include <map>
#include <string>
#include <vector>

#include "platform/XmlParser.h"

namespace platform {

namespace {

Error refusal(const std::string& why) {
    return Error{kXMLParserErrorDomain, kXMLParserDelegateAbortedParseError,
                 "XML document refused: " + why};
}

// One open element. Values are gathered per key and turned into the dictionary when the
// element ends, so that many repeated children cost linear time.
struct OpenElement {
    QString name;
    std::map<QString, QVariantList> values;
    std::string text;
    bool hasStructure = false;  // attributes or children

    void add(const QString& key, QVariant value) { values[key].append(std::move(value)); }

    QVariant finish() {
        const QString trimmed = QString::fromUtf8(text).trimmed();
        if (!hasStructure) return trimmed;
        if (!trimmed.isEmpty()) add(QString::fromLatin1(kXmlTextKey), trimmed);
        QVariantMap map;
        for (auto& [key, list] : values)
            map.insert(key, list.size() == 1 ? std::move(list.front()) : QVariant(std::move(list)));
        return map;
    }
};

class DictionaryBuilder : public XmlParserDelegate {
public:
    explicit DictionaryBuilder(const XmlDictionaryLimits& limits) : limits_(limits) {}

    QVariantMap result;

    void didStartElement(const std::string& name, const XmlAttributes& attributes) override {
        if (open_.size() >= limits_.maxDepth) return refuse("elements nested too deeply");
        if (++elements_ > limits_.maxElements) return refuse("too many elements");
        OpenElement element;
        element.name = QString::fromStdString(name);
        for (const auto& [key, value] : attributes) {
            if (!countText(value.size())) return;
            element.add(u'_' + QString::fromStdString(key), QString::fromStdString(value));
        }
        element.hasStructure = !attributes.empty();
        if (!open_.empty()) open_.back().hasStructure = true;
        open_.push_back(std::move(element));
    }

    void foundCharacters(const std::string& text) override {
        if (!countText(text.size()) || open_.empty()) return;
        open_.back().text += text;
    }

    void didEndElement(const std::string&) override {
        OpenElement element = std::move(open_.back());
        open_.pop_back();
        QVariant value = element.finish();
        if (open_.empty())
            result.insert(element.name, std::move(value));
        else
            open_.back().add(element.name, std::move(value));
    }

private:
    bool countText(std::size_t bytes) {
        textBytes_ += bytes;
        if (textBytes_ <= limits_.maxTextBytes) return true;
        refuse("too much text");
        return false;
    }

    void refuse(const char* why) { abortParsing(refusal(why)); }

    const XmlDictionaryLimits& limits_;
    std::vector<OpenElement> open_;
    std::size_t elements_ = 0;
    std::size_t textBytes_ = 0;
};

}  // namespace

Result<QVariantMap> dictionaryForXMLData(std::string_view data, const XmlDictionaryLimits& limits) {
    if (data.size() > limits.maxBytes)
        return refusal("larger than " + std::to_string(limits.maxBytes) + " bytes");
    DictionaryBuilder builder(limits);
    XmlParser parser(builder);
    if (!parser.parse(data)) return *parser.parserError();
    return std::move(builder.result);
}

}  // namespace platform
