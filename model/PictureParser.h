#pragma once
// Reads a picture feed: a `mapfeed` whose kind elements (`radar`, `progradar`, `precradar`,
// `progprecradar`, `satellit`) name the server folder of the `img` elements after them in
// "baseurl"; each `img` carries "src", "area" and "dtg". The pictures become an ImageList,
// which the result holds once the feed's `mapfeed` element has ended.
//
// A picture whose "src" or "area" is not one plain file name (empty, ".", "..", a "/" or
// "\\", control characters) is left out: the feed decides no path outside the picture folder.
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "model/ImageList.h"

namespace platform {
class UserDefaults;
}

namespace model {

class PictureParser {
public:
    // The parse result: "imageList" when the feed was read to the end of `mapfeed`.
    struct Result {
        std::shared_ptr<ImageList> imageList;
    };

    PictureParser();
    explicit PictureParser(platform::UserDefaults& defaults);

    // Parses the feed for the country; the pictures are loaded with `countryId`.
    Result checkPicturesWithData(std::string_view data, const QVariant& countryId);

    const Result& dataDictPictures() const { return result_; }
    const std::shared_ptr<ImageList>& imageList() const { return imageList_; }
    const QVariant& countryId() const { return countryId_; }
    const QString& baseUrl() const { return baseUrl_; }
    // Pictures left out for a refused name in the last parse.
    int refusedCount() const { return refused_; }

private:
    class Reader;

    Result result_;
    std::shared_ptr<ImageList> imageList_;
    QVariant countryId_;
    QString baseUrl_;
    std::optional<QString> currentKind_;
    int refused_ = 0;
};

}  // namespace model
