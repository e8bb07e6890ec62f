/*
 * Places a text label at each stored location on the globe and fades out labels that would crowd
 * an earlier one. The setters fill poisToDraw_, and each render pass projects its entries to the
 * screen, positions the label with the same index and hands over to filterNumPOIs, which steps the
 * fades that the next pass shows. Labels are pooled in poiLabels_ and reused, while viewLabels_
 * points into that pool and must be emptied before it. Hit tests use the frames of the last pass,
 * and revision_ grows when something visible may have changed.
 */
#include "engine/HVPOIRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/SphereView.h"

namespace {

// The row sits above the low 16 bits, which hold the column, so cell (3, 2) has key 131075 and
// column -1 is stored as 65535. Columns 65536 apart share a key, which only adds candidates, as
// the frames are still compared.
int64_t cellKey(int32_t cx, int32_t cy) { return (int64_t(cy) << 16) | int64_t(cx & 0xFFFF); }
// Cells further off than this lie past any screen.
constexpr float kFarthestCell = 1e6f;

}  // namespace

// Counts characters, not bytes, and gives each 0.6 of the font size. "Köln" has five bytes but
// four characters, so at size 10 it is 24 wide.
HVTextSize HVEstimatedTextMeasurer::sizeOfText(const std::string& text, float fontSize) const {
    size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;  // UTF-8 lead bytes
    return {0.6f * fontSize * float(characters), lineHeight(fontSize)};
}

// --- HVCityLabel ------------------------------------------------------------------------------

HVCityLabel::HVCityLabel(float fontSize, std::shared_ptr<const HVTextMeasurer> measurer)
    : fontSize_(fontSize),
      lineHeight_(measurer->lineHeight(fontSize)),
      measurer_(std::move(measurer)) {}

std::unique_ptr<HVCityLabel> HVCityLabel::cityLabelForFontSize(
    float fontSize, std::shared_ptr<const HVTextMeasurer> measurer) {
    // The constructor calls the measurer at once, so a null one has to be replaced before that.
    if (!measurer) measurer = std::make_shared<HVEstimatedTextMeasurer>();
    return std::unique_ptr<HVCityLabel>(new HVCityLabel(fontSize, std::move(measurer)));
}

void HVCityLabel::setName(const std::string& name) {
    name_ = name;
    const HVTextSize size = measurer_->sizeOfText(name, fontSize_);
    frame.width = std::ceil(size.width);
    frame.height = std::ceil(size.height);
}

// --- HVPOI ------------------------------------------------------------------------------------

std::shared_ptr<HVPOI> HVPOI::fromLocation(const HVPOILocation& l) {
    // Locations come in degrees, while the projection works in radians.
    const float k = kEnginePi / 180.0f;
    return std::make_shared<HVPOI>(l.name, float(l.longitude) * k, float(l.latitude) * k,
                                   uint32_t(l.uid));
}

// --- HVPOIRenderer ----------------------------------------------------------------------------

HVPOIRenderer::HVPOIRenderer(float fontSize, std::shared_ptr<const HVTextMeasurer> measurer)
    : fontSize_(fontSize),
      measurer_(measurer ? std::move(measurer) : std::make_shared<HVEstimatedTextMeasurer>()) {
    // These three, given in radians, stand in the list until a setter replaces it.
    poisToDraw_.push_back(std::make_shared<HVPOI>("Berlin", 0.2338f, 0.9163f, 18228265u));
    poisToDraw_.push_back(std::make_shared<HVPOI>("New York", -1.29154f, 0.710349f, 18821026u));
    poisToDraw_.push_back(std::make_shared<HVPOI>("Dubai", 0.964643f, 0.440696f, 181779702u));
}

// Takes every label out of view but keeps it in the pool for the next pass.
void HVPOIRenderer::detachAll() {
    for (auto& label : poiLabels_) label->inView_ = false;
    viewLabels_.clear();
}

void HVPOIRenderer::setPOIsToDraw(const std::vector<HVPOILocation>& locations) {
    ++revision_;
    poisToDraw_.clear();
    detachAll();
    for (const HVPOILocation& l : locations) poisToDraw_.push_back(HVPOI::fromLocation(l));
    // The new list has no active entry in front. With the flag left set, the next setActivePOI
    // would overwrite an ordinary location.
    hasActivePOI_ = false;
}

void HVPOIRenderer::setActivePOI(const std::optional<HVPOILocation>& location) {
    ++revision_;
    if (!location) return;
    std::shared_ptr<HVPOI> poi = HVPOI::fromLocation(*location);
    // The active location always takes index 0, which gives it precedence over the others. From A,
    // B, activating X gives X, A, B, and activating Y then gives Y, A, B. An empty argument leaves
    // the list unchanged.
    if (hasActivePOI_ && !poisToDraw_.empty()) {
        poisToDraw_[0] = std::move(poi);
    } else {
        poisToDraw_.insert(poisToDraw_.begin(), std::move(poi));
        hasActivePOI_ = true;
    }
}

void HVPOIRenderer::setPOIsToDraw(const std::vector<HVPOILocation>& locations,
                                  const std::optional<HVPOILocation>& activePOI) {
    // The list must come first, since setting it clears the active entry.
    setPOIsToDraw(locations);
    setActivePOI(activePOI);
}

HVCityLabel& HVPOIRenderer::getPOILabelAtIndex(int index) {
    // The pool grows on demand. Labels are separate heap objects, so the pointers in viewLabels_
    // stay valid when the vector moves its elements.
    while (poiLabels_.size() <= size_t(index))
        poiLabels_.push_back(HVCityLabel::cityLabelForFontSize(fontSize_, measurer_));
    HVCityLabel& label = *poiLabels_[size_t(index)];
    if (!label.inView_) {
        label.inView_ = true;
        viewLabels_.insert(viewLabels_.begin(), &label);  // below the labels already shown
    }
    return label;
}

void HVPOIRenderer::renderPOIsWithSphereView(const SphereView& sv, float alpha, float deltaTime,
                                             float resScale) {
    // Written as a negated comparison so that an alpha that is no number also counts as hidden.
    if (!(alpha > 0.01f)) {
        if (labelsShown_) ++revision_;
        labelsShown_ = false;
        filterNumPOIs(0, sv, deltaTime, 0.0f, 0.0f);  // the labels keep their last state
        return;
    }
    if (!labelsShown_) ++revision_;
    labelsShown_ = true;
    if (!(resScale > 0.0f)) resScale = 1.0f;
    float maxW = 1.0f, maxH = 1.0f;
    const int count = int(poisToDraw_.size());
    for (int k = 0; k < count; ++k) {
        HVPOI& poi = *poisToDraw_[size_t(k)];
        HVCityLabel& label = getPOILabelAtIndex(k);
        if (label.name() != poi.name) label.setName(poi.name);
        label.tag = k;
        float x, y, z;
        SphereViewGeoToScreen(&sv, poi.geoX, poi.geoY, &x, &y, &z);
        // The dot, 10 points left of the label, sits on the location; the text is centred on
        // it vertically.
        label.frame.x = x / resScale + 6.0f;
        label.frame.y = y / resScale - label.frame.height / 2.0f;
        poi.screenZ = z;
        maxW = std::max(maxW, label.frame.width);
        maxH = std::max(maxH, label.frame.height);
        // Visibility rises with z from nothing at 0 to full at 0.1, which softens the edge of the
        // globe. poi.alpha is still the value left by the previous pass, because the filter runs
        // after this loop.
        label.alpha = poi.alpha * std::clamp(10.0f * z, 0.0f, 1.0f) * alpha;
    }
    filterNumPOIs(count, sv, deltaTime, maxW, maxH);
}

void HVPOIRenderer::filterNumPOIs(int count, const SphereView&, float deltaTime, float maxSizeX,
                                  float maxSizeY) {
    count = std::min({count, int(poisToDraw_.size()), int(poiLabels_.size())});
    if (count <= 0) return;
    // Cells of twice the largest label: a label that can overlap another lies in a
    // neighbouring cell.
    const int32_t cellW = std::max(int32_t(2.0f * maxSizeX), 1);
    // At least 1, because the cell sizes are divisors below.
    const int32_t cellH = std::max(int32_t(2.0f * maxSizeY), 1);
    cells_.clear();
    labelCells_.clear();
    crowded_.assign(size_t(count), 0);
    for (int k = 0; k < count; ++k) {
        const HVRect& f = poiLabels_[size_t(k)]->frame;
        const float cx = f.midX() / float(cellW), cy = f.midY() / float(cellH);
        // A label at no place (a favourite stored at a position that is no number, or past any
        // screen) lies in no cell and is not shown.
        if (!(std::fabs(cx) < kFarthestCell) || !(std::fabs(cy) < kFarthestCell)) {
            // The placeholder keeps labelCells_ in step with the label index. Being absent from
            // cells_, this label cannot crowd out others.
            labelCells_.emplace_back(0, 0);
            crowded_[size_t(k)] = 1;
            continue;
        }
        labelCells_.emplace_back(int32_t(cx), int32_t(cy));
        cells_.emplace_back(cellKey(int32_t(cx), int32_t(cy)), k);
    }
    // Sorting brings the labels of one cell together and allows the binary search below.
    std::sort(cells_.begin(), cells_.end());

    for (int k = 0; k < count; ++k) {
        const HVCityLabel& label = *poiLabels_[size_t(k)];
        const HVRect& f = label.frame;
        // The label's frame doubled about its centre: 40 wide at x = 100 becomes 80 to 160.
        // Centres of a pair that meets are less than one and a half largest labels apart, so
        // searching the adjacent cells is enough.
        const HVRect test{f.x - f.width / 2, f.y - f.height / 2, 2 * f.width, 2 * f.height};
        const auto [cx, cy] = labelCells_[size_t(k)];
        for (int32_t dy = -1; dy <= 1 && !crowded_[size_t(k)]; ++dy)
            for (int32_t dx = -1; dx <= 1 && !crowded_[size_t(k)]; ++dx) {
                const int64_t key = cellKey(cx + dx, cy + dy);
                auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(key, 0));
                for (; it != cells_.end() && it->first == key; ++it) {
                    // Tags are list indices, so earlier locations win and a label never crowds
                    // itself. A label that is itself crowded out still counts against later ones.
                    const HVCityLabel& other = *poiLabels_[size_t(it->second)];
                    // Labels behind the globe never crowd out others; faded ones in front do.
                    if (other.tag < label.tag && poisToDraw_[size_t(it->second)]->screenZ >= 0.0f &&
                        other.frame.intersects(test)) {
                        crowded_[size_t(k)] = 1;
                        // Ends the innermost loop only; the two outer ones stop through their own
                        // crowded_ test.
                        break;
                    }
                }
            }
    }
    for (int k = 0; k < count; ++k) {
        HVPOI& poi = *poisToDraw_[size_t(k)];
        const float before = poi.alpha;
        if (!crowded_[size_t(k)] && poi.screenZ >= 0.0f)
            poi.alpha = std::min(1.0f, poi.alpha + deltaTime);
        else
            poi.alpha = std::max(0.0f, poi.alpha - deltaTime);
        // A fade that has settled at 0 or 1 leaves the revision alone.
        if (poi.alpha != before) ++revision_;
    }
}

std::shared_ptr<HVPOI> HVPOIRenderer::poiForPoint(float x, float y) const {
    if (!labelsShown_) return nullptr;
    for (size_t k = 0; k < poiLabels_.size(); ++k) {
        const HVCityLabel& label = *poiLabels_[k];
        if (!label.inView_ || label.alpha < 0.01f) continue;
        const HVRect& f = label.frame;
        // The area is widened by 10 on the left to take in the dot. Where labels overlap, the
        // lowest index answers.
        if (!HVRect{f.x - 10.0f, f.y, f.width + 10.0f, f.height}.contains(x, y)) continue;
        return k < poisToDraw_.size() ? poisToDraw_[k] : nullptr;
    }
    return nullptr;
}

void HVPOIRenderer::clearPOIs() {
    ++revision_;
    // Has to run before the pool is cleared, or viewLabels_ would point at destroyed labels.
    detachAll();
    poiLabels_.clear();
    poisToDraw_.clear();
    hasActivePOI_ = false;
}
