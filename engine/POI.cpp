/*
 * Two factories build shared points of interest, one carrying a name and the other an image;
 * fields they don't set keep the class defaults.
 */
#include "engine/POI.h"

#include <utility>

std::shared_ptr<POI> POI::initWithName(std::string name, float geoX, float geoY, uint64_t lid) {
    auto poi = std::make_shared<POI>();
    poi->name = std::move(name);
    // geoX is the longitude and geoY the latitude, in degrees.
    poi->longitude = geoX;
    poi->latitude = geoY;
    poi->setLid(lid);
    return poi;
}

std::shared_ptr<POI> POI::initWithImage(std::shared_ptr<const RgbaImage> image, float geoX,
                                        float geoY, uint64_t lid) {
    auto poi = std::make_shared<POI>();
    poi->image = std::move(image);
    poi->longitude = geoX;
    poi->latitude = geoY;
    poi->setLid(lid);
    return poi;
}
