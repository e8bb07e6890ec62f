#pragma once
// A map product of the catalogue: where its files live (base URL and path pattern), what
// it covers and how it is shown. Written while a feed or archive is read, then shared
// between the tile queues; the path expansion runs under the product's own lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "streaming/DateFormatter.h"
#include "streaming/MapArea.h"
#include "streaming/MapMenuItem.h"

namespace streaming {

class NGImageDescriptor;

inline constexpr const char* kDefaultDateFormat = "yyyyMMdd'_'HHmm";

class MapParameterDescriptor : public MapMenuItem {
public:
    MapParameterDescriptor() = default;

    const std::string& name() const override { return name_; }
    void setName(std::string v) override { name_ = std::move(v); }
    const std::string& desc() const override { return desc_; }
    void setDesc(std::string v) override { desc_ = std::move(v); }

    const std::string& paramID() const { return paramID_; }
    void setParamID(std::string v) { paramID_ = std::move(v); }
    // Present when the feed names it at all; its text reads as a boolean.
    const std::optional<std::string>& transparent() const { return transparent_; }
    void setTransparent(std::optional<std::string> v) { transparent_ = std::move(v); }
    const std::string& baseURL() const { return baseURL_; }
    void setBaseURL(std::string v) { baseURL_ = std::move(v); }
    const std::string& pattern() const { return pattern_; }
    void setPattern(std::string v) { pattern_ = std::move(v); }
    const std::shared_ptr<MapArea>& mapArea() const { return mapArea_; }
    void setMapArea(std::shared_ptr<MapArea> v) { mapArea_ = std::move(v); }
    bool preview() const { return preview_; }
    void setPreview(bool v) { preview_ = v; }
    const std::string& legend() const { return legend_; }
    void setLegend(std::string v) { legend_ = std::move(v); }
    // A stored value below 0.1 becomes 1.0 on reading; the value read is at most 1.0.
    float opacity() { return readOpacityRule(); }
    float storedOpacity() const { return opacity_; }
    void setOpacity(float v) { opacity_ = v; }
    // ICU pattern of "$dtg"; taken by the date formatter at the first expansion.
    const std::string& dateFormat() const { return dateFormat_; }
    void setDateFormat(std::string v) { dateFormat_ = std::move(v); }
    bool forecast() const { return forecast_; }
    void setForecast(bool v) { forecast_ = v; }
    // Levels exactly as the server writes them (GRIB menu only).
    const std::vector<std::string>& pressureLevels() const { return pressureLevels_; }
    void setPressureLevels(std::vector<std::string> v) { pressureLevels_ = std::move(v); }
    const std::optional<long long>& ngAlias() const { return ngAlias_; }
    void setNgAlias(std::optional<long long> v) { ngAlias_ = v; }
    // 1: map-server pattern with a bounding box; anything else: tile pattern.
    std::uint32_t serviceType() const { return serviceType_; }
    void setServiceType(std::uint32_t v) { serviceType_ = v; }

    // The path part of the download URL of one request; nothing without a pattern.
    std::optional<std::string> patternWithImageDescriptor(const NGImageDescriptor& request);
    // The same with the tile's geographic bounds filled in.
    std::optional<std::string> wmsPatternWithImageDescriptor(const NGImageDescriptor& request);

    std::string description() const override;
    std::string customDescription() const;

    std::string className() const override { return "MapParameterDescriptor"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    // Starts from the default date format, then takes what the archive holds (nothing when
    // the key is missing).
    void initWithCoder(platform::KeyedUnarchiver& coder);

private:
    float readOpacityRule();
    std::optional<std::string> expand(const NGImageDescriptor& request, bool withBounds);

    std::string name_, paramID_, desc_, baseURL_, pattern_, legend_;
    std::string dateFormat_ = kDefaultDateFormat;
    std::optional<std::string> transparent_;
    std::shared_ptr<MapArea> mapArea_;
    std::atomic<bool> preview_{false}, forecast_{false};
    std::atomic<float> opacity_{0};
    std::vector<std::string> pressureLevels_;
    std::optional<long long> ngAlias_;
    std::atomic<std::uint32_t> serviceType_{0};

    std::mutex expansionMutex_;
    std::optional<DateFormatter> dateFormatter_;  // built once, never archived
};

// Replaces every "$name" in `text` (any letter case) that is followed by a character other
// than a letter, digit or underscore, or by the end, with `value` taken literally.
void replacePlaceholder(std::string& text, std::string_view placeholder, std::string_view value);

}  // namespace streaming
