/*
 * Keeps a name, two zoom limits and a list of rectangles, and can be written to and read from a
 * keyed archive. The zoom limits stay text here, so nothing checks that they are numbers or in
 * order.
 */
#pragma once
// The zoom range and coverage of a product.
#include <memory>
#include <string>
#include <vector>

#include "streaming/BoundingRect.h"

namespace streaming {

class MapArea : public platform::Codable {
public:
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    // Integers as the feed writes them; empty counts as 0.
    const std::string& minZoom() const { return minZoom_; }
    void setMinZoom(std::string v) { minZoom_ = std::move(v); }
    const std::string& maxZoom() const { return maxZoom_; }
    void setMaxZoom(std::string v) { maxZoom_ = std::move(v); }
    const std::vector<std::shared_ptr<BoundingRect>>& boundingRects() const {
        return boundingRects_;
    }
    // Gives direct access for adding rectangles in place. The elements are shared pointers, so
    // copies of a MapArea refer to the same rectangles, and a change to one shows in all of them.
    std::vector<std::shared_ptr<BoundingRect>>& boundingRects() { return boundingRects_; }
    void setBoundingRects(std::vector<std::shared_ptr<BoundingRect>> v) {
        boundingRects_ = std::move(v);
    }

    // Limits "2" and "7" print as zoom=2..7; empty ones leave just the two dots.
    std::string description() const {
        return "<MapArea name=" + name_ + " zoom=" + minZoom_ + ".." + maxZoom_ + ">";
    }

    std::string className() const override { return "MapArea"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder);

private:
    std::string name_, minZoom_, maxZoom_;
    std::vector<std::shared_ptr<BoundingRect>> boundingRects_;
};

}  // namespace streaming
