/*
 * Prints a menu group and moves it to and from a keyed archive, including the items it holds. Text
 * fields and the item list go through the shared catalogue helpers, so empty texts and null items
 * are treated as in the other records.
 */
#include "streaming/MapGroupDescriptor.h"

#include "streaming/FeedText.h"
#include "streaming/MapCatalogueArchive.h"

namespace streaming {

long long MapGroupDescriptor::iGroupType() const { return feedIntegerValue(groupType_); }

// Each item adds its own description. A group named A with id 1, type 2 and no items gives
// "<MapGroupDescriptor name=A id=1 groupType=2 items=()>".
std::string MapGroupDescriptor::description() const {
    std::string s = "<MapGroupDescriptor name=" + name_ + " id=" + groupID_ +
                    " groupType=" + groupType_ + " items=(";
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) s += ", ";
        s += items_[i] ? items_[i]->description() : "null";
    }
    return s + ")>";
}

void MapGroupDescriptor::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeText(coder, groupID_, "groupID");
    encodeText(coder, name_, "name");
    encodeText(coder, groupType_, "groupType");
    // Null items are dropped here although description prints them, so positions can shift after a
    // round trip.
    coder.encodeObject(QVariant(menuToVariant(items_)), "items");
    encodeText(coder, prefix_, "prefix");
    encodeText(coder, iconImg_, "iconImg");
    encodeText(coder, desc_, "desc");
    encodeText(coder, moreInfo_, "moreInfo");
    encodeText(coder, iconImgBaseURL_, "iconImgBaseURL");
}

// The keys must stay the same as in encodeWithCoder. Every field is overwritten, so one missing
// from the archive ends up empty rather than keeping its old value.
void MapGroupDescriptor::initWithCoder(platform::KeyedUnarchiver& coder) {
    groupID_ = decodeText(coder, "groupID");
    name_ = decodeText(coder, "name");
    groupType_ = decodeText(coder, "groupType");
    items_ = menuFromVariant(coder.decodeObject("items"));
    prefix_ = decodeText(coder, "prefix");
    iconImg_ = decodeText(coder, "iconImg");
    desc_ = decodeText(coder, "desc");
    moreInfo_ = decodeText(coder, "moreInfo");
    iconImgBaseURL_ = decodeText(coder, "iconImgBaseURL");
}

}  // namespace streaming
