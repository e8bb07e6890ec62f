/*
 * Saves a map area to a keyed archive and restores it, with the name and zoom limits as text and
 * the rectangles as a list of archivable objects.
 */
#include "streaming/MapArea.h"

#include "streaming/MapCatalogueArchive.h"

namespace streaming {

void MapArea::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeText(coder, name_, "name");
    encodeText(coder, minZoom_, "minZoom");
    encodeText(coder, maxZoom_, "maxZoom");
    QVariantList rects;
    // Null rectangles are left out, so the restored list can be shorter than the saved one.
    for (const auto& r : boundingRects_)
        if (r) rects.append(platform::codableVariant(r));
    coder.encodeObject(QVariant(rects), "boundingRects");
}

void MapArea::initWithCoder(platform::KeyedUnarchiver& coder) {
    name_ = decodeText(coder, "name");
    minZoom_ = decodeText(coder, "minZoom");
    maxZoom_ = decodeText(coder, "maxZoom");
    // Decoding replaces the old coverage; without this, restored rectangles would be added to
    // those already held.
    boundingRects_.clear();
    for (const QVariant& v : coder.decodeObject("boundingRects").toList())
        if (auto r = platform::codableCast<BoundingRect>(v)) boundingRects_.push_back(r);
}

}  // namespace streaming
