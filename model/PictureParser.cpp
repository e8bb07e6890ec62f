/*
 * Builds an ImageList from a picture feed while the XML is being read. The parser reports elements
 * to Reader, which works on the PictureParser's own fields: a kind element sets the kind and base
 * address, and each accepted picture after it takes both into its ImageDescriptor. The list is put
 * into result_ when the root element ends.
 */
#include "model/PictureParser.h"

#include <QDebug>

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/XmlParser.h"

namespace model {
namespace {

constexpr char kRootElement[] = "mapfeed";
constexpr char kPictureElement[] = "img";
constexpr char kBaseUrlAttribute[] = "baseurl";

bool isKindElement(const std::string& name) {
    for (const char* kind :
         {picturekinds::kRadar, picturekinds::kProgRadar, picturekinds::kPrecRadar,
          picturekinds::kProgPrecRadar, picturekinds::kSatellit})
        if (name == kind) return true;
    return false;
}

bool isSafeAttribute(const platform::XmlAttributes& attributes, const char* key) {
    // A missing attribute is refused just like an unsafe one.
    const auto it = attributes.find(key);
    return it != attributes.end() && platform::paths::isSafePathComponent(it->second);
}

}  // namespace

class PictureParser::Reader : public platform::XmlParserDelegate {
public:
    explicit Reader(PictureParser& parser) : p_(parser) {}

    void didStartElement(const std::string& name,
                         const platform::XmlAttributes& attributes) override {
        if (isKindElement(name)) {
            p_.currentKind_ = QString::fromStdString(name);
            const auto it = attributes.find(kBaseUrlAttribute);
            // A kind without a base address clears the previous one, so its pictures do not
            // inherit another kind's folder.
            p_.baseUrl_ = it == attributes.end() ? QString() : QString::fromStdString(it->second);
            return;
        }
        // The end of a kind element does not clear currentKind_, so pictures may follow it as
        // siblings as well as sit inside it. A picture met while no kind is set is skipped without
        // being counted as refused.
        if (name != kPictureElement || !p_.currentKind_) return;
        if (!isSafeAttribute(attributes, picturekeys::kSrc) ||
            !isSafeAttribute(attributes, picturekeys::kArea)) {
            ++p_.refused_;
            qWarning("PictureParser: a picture with a refused name or area is left out");
            return;
        }
        QVariantMap dict;
        for (const auto& [key, value] : attributes)
            dict.insert(QString::fromStdString(key), QString::fromStdString(value));
        // Inserted after the feed's attributes on purpose: insert replaces an existing key, so the
        // feed cannot override these three.
        dict.insert(picturekeys::kType, *p_.currentKind_);
        dict.insert(picturekeys::kBaseUrl, p_.baseUrl_);
        dict.insert(picturekeys::kLoadedWith, p_.countryId_);
        p_.imageList_->images().push_back(std::make_shared<ImageDescriptor>(dict));
    }

    void didEndElement(const std::string& name) override {
        if (name == kRootElement) p_.result_.imageList = p_.imageList_;
    }

private:
    PictureParser& p_;
};

PictureParser::PictureParser() : PictureParser(platform::UserDefaults::standardUserDefaults()) {}

PictureParser::PictureParser(platform::UserDefaults& defaults)
    : imageList_(std::make_shared<ImageList>(defaults)) {}

PictureParser::Result PictureParser::checkPicturesWithData(std::string_view data,
                                                           const QVariant& countryId) {
    countryId_ = countryId;
    refused_ = 0;
    Reader reader(*this);
    platform::XmlParser parser(reader);
    (void)parser.parse(data);  // a broken feed simply ends without a list
    return result_;
}

}  // namespace model
