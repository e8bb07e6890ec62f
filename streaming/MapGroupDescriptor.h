#pragma once
// A node of the product catalogue: a named group of products and further groups.
#include <string>

#include "streaming/MapMenuItem.h"

namespace streaming {

class MapGroupDescriptor : public MapMenuItem {
public:
    const std::string& name() const override { return name_; }
    void setName(std::string v) override { name_ = std::move(v); }
    const std::string& desc() const override { return desc_; }
    void setDesc(std::string v) override { desc_ = std::move(v); }

    const std::string& groupID() const { return groupID_; }
    void setGroupID(std::string v) { groupID_ = std::move(v); }
    const std::string& groupType() const { return groupType_; }
    void setGroupType(std::string v) { groupType_ = std::move(v); }
    // Integer value of groupType; 0 when it is empty or does not begin with a number.
    long long iGroupType() const;
    // Children in document order.
    const MapMenu& items() const { return items_; }
    MapMenu& items() { return items_; }
    void setItems(MapMenu v) { items_ = std::move(v); }
    const std::string& prefix() const { return prefix_; }
    void setPrefix(std::string v) { prefix_ = std::move(v); }
    const std::string& iconImg() const { return iconImg_; }
    void setIconImg(std::string v) { iconImg_ = std::move(v); }
    const std::string& moreInfo() const { return moreInfo_; }
    void setMoreInfo(std::string v) { moreInfo_ = std::move(v); }
    const std::string& iconImgBaseURL() const { return iconImgBaseURL_; }
    void setIconImgBaseURL(std::string v) { iconImgBaseURL_ = std::move(v); }

    std::string description() const override;

    std::string className() const override { return "MapGroupDescriptor"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder);

private:
    std::string name_, groupID_, groupType_, prefix_, iconImg_, desc_, moreInfo_, iconImgBaseURL_;
    MapMenu items_;
};

}  // namespace streaming
