#pragma once
// The favourite-location labels laid over the globe: one label per favourite (and the active
// location first), placed every frame at the projected screen position of its location,
// faded toward the globe's edge and hidden where it would crowd out a label of higher
// priority. This is the label model: names, frames in view points, alpha and the declutter.
// The app draws the labels (text with a small white dot to its left) over the GL view, bottom
// first, from viewLabels(); the text is measured through HVTextMeasurer. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SphereView;

// The keys of a location dictionary that becomes a label.
inline constexpr const char* kHVPOINameKey = "name";
inline constexpr const char* kHVPOILongitudeKey = "longitude";
inline constexpr const char* kHVPOILatitudeKey = "latitude";
inline constexpr const char* kHVPOIUidKey = "uid";

// A location as the label list takes it (degrees; the id as stored).
struct HVPOILocation {
    std::string name;
    double longitude = 0.0, latitude = 0.0;
    int64_t uid = 0;
};

struct HVRect {
    float x = 0, y = 0, width = 0, height = 0;

    float midX() const { return x + width / 2; }
    float midY() const { return y + height / 2; }
    bool contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    bool intersects(const HVRect& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

struct HVTextSize {
    float width = 0, height = 0;
};

// Measures label text in the system font, as the app will draw it.
class HVTextMeasurer {
public:
    virtual ~HVTextMeasurer() = default;
    // The size of `text` set on one line at `fontSize` points.
    virtual HVTextSize sizeOfText(const std::string& text, float fontSize) const = 0;
    virtual float lineHeight(float fontSize) const = 0;
};

// A measurer without a font: an average advance of 0.6 em and lines of 1.2 em. Serves where
// the app gives none (headless use of the engine).
class HVEstimatedTextMeasurer : public HVTextMeasurer {
public:
    HVTextSize sizeOfText(const std::string& text, float fontSize) const override;
    float lineHeight(float fontSize) const override { return 1.2f * fontSize; }
};

// One favourite's label: its text, frame (view points), alpha and its place in the list.
class HVCityLabel {
public:
    static std::unique_ptr<HVCityLabel> cityLabelForFontSize(
        float fontSize, std::shared_ptr<const HVTextMeasurer> measurer);

    // Sets the text and sizes the label to fit it.
    void setName(const std::string& name);
    const std::string& name() const { return name_; }

    HVRect frame;
    float alpha = 1.0f;
    int tag = 0;

    float fontSize() const { return fontSize_; }
    // The white dot, relative to the label's origin: 8 points wide, 10 points to its left.
    HVRect dotFrame() const { return {-10.0f, (lineHeight_ - 8.0f) / 2.0f, 8.0f, 8.0f}; }
    // Whether the label is shown in the view.
    bool hasSuperview() const { return inView_; }

private:
    friend class HVPOIRenderer;
    HVCityLabel(float fontSize, std::shared_ptr<const HVTextMeasurer> measurer);

    std::string name_;
    float fontSize_;
    float lineHeight_;
    std::shared_ptr<const HVTextMeasurer> measurer_;
    bool inView_ = false;
};

// One entry of the label list. Angles in radians.
class HVPOI {
public:
    HVPOI(std::string name, float geoX, float geoY, uint32_t lid)
        : name(std::move(name)), lid(lid), geoX(geoX), geoY(geoY) {}
    // Degrees to radians with the engine's pi; the id truncated to 32 bits.
    static std::shared_ptr<HVPOI> fromLocation(const HVPOILocation& location);

    std::string name;
    uint32_t lid;
    float geoX, geoY;
    float alpha = 0.0f;    // the label's fade, 0..1
    float screenZ = 0.0f;  // depth of the location in the last frame
};

class HVPOIRenderer {
public:
    // Starts with three sample labels (Berlin, New York, Dubai) until the first list arrives.
    HVPOIRenderer(float fontSize, std::shared_ptr<const HVTextMeasurer> measurer);

    void setPOIsToDraw(const std::vector<HVPOILocation>& locations);
    // Marks `location` as the active one at the head of the list, replacing the active entry
    // there; nothing for none.
    void setActivePOI(const std::optional<HVPOILocation>& location);
    void setPOIsToDraw(const std::vector<HVPOILocation>& locations,
                       const std::optional<HVPOILocation>& activePOI);

    // Label `index`, made when missing; put into the view (below the others) when not in it.
    HVCityLabel& getPOILabelAtIndex(int index);

    // Once per frame: places the labels of the list over `sphereView`, fades them with
    // `alpha` (nothing changes at 0.01 and below) and declutters. `resScale` is pixels per
    // point.
    void renderPOIsWithSphereView(const SphereView& sphereView, float alpha, float deltaTime,
                                  float resScale);
    void filterNumPOIs(int count, const SphereView& sphereView, float deltaTime, float maxSizeX,
                       float maxSizeY);

    // The entry of the first shown label (alpha at least 0.01) whose frame, widened 10 points
    // to the left to take in the dot, holds the point (view points); null when none, and
    // while the labels are not shown.
    std::shared_ptr<HVPOI> poiForPoint(float x, float y) const;
    // The last render step placed the labels (an overall alpha above 0.01). Below it they keep
    // their last state, frozen at a fade too faint to see and at the places of an older view:
    // they are neither drawn nor hit.
    bool labelsShown() const { return labelsShown_; }
    // Drops every label and entry.
    void clearPOIs();

    bool hasActivePOI() const { return hasActivePOI_; }
    // Changes with the list and while a label fades.
    uint32_t revision() const { return revision_; }
    const std::vector<std::shared_ptr<HVPOI>>& poisToDraw() const { return poisToDraw_; }
    const std::vector<std::unique_ptr<HVCityLabel>>& poiLabels() const { return poiLabels_; }
    // The labels in the view, bottom first.
    const std::vector<const HVCityLabel*>& viewLabels() const { return viewLabels_; }
    float fontSize() const { return fontSize_; }

private:
    void detachAll();

    bool hasActivePOI_ = false;
    bool labelsShown_ = false;
    uint32_t revision_ = 0;
    std::vector<std::shared_ptr<HVPOI>> poisToDraw_;
    std::vector<std::unique_ptr<HVCityLabel>> poiLabels_;
    std::vector<const HVCityLabel*> viewLabels_;
    float fontSize_;
    std::shared_ptr<const HVTextMeasurer> measurer_;
    // The declutter's grid, kept between frames: (cell key, label) sorted by key, and each
    // label's cell.
    std::vector<std::pair<int64_t, int>> cells_;
    std::vector<std::pair<int32_t, int32_t>> labelCells_;
    std::vector<uint8_t> crowded_;
};
