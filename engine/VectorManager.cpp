/*
 * Keeps keyed shapes numbered from 0 without gaps and copies them into the map engine's array.
 * Point edits only mark a shape stale; the engine sees them at the next update step. That step
 * first sets the array's size if shapes were created or removed, then has each shape send its
 * header and, if stale, its points.
 */
#include "engine/VectorManager.h"

#include "engine/WorldMapVectors.h"

Vector::Vector(int type, int shapeType, int vectorScaleType)
    : type_(type), shapeType_(shapeType), scaleType_(vectorScaleType) {}

void Vector::setNumPoints(int count) {
    points_.assign(size_t(count > 0 ? count : 0), VectorPoint{});
    isValid_ = false;
}

void Vector::setPointAtIndex(int index, float longitude, float latitude, float scale) {
    if (index < 0 || size_t(index) >= points_.size()) return;
    VectorPoint& p = points_[size_t(index)];
    p.setLongitude(longitude);
    p.setLatitude(latitude);
    p.setScale(scale);
    isValid_ = false;
}

void Vector::updatePointsWithDeltaTime(float, _WorldMapGL* worldMap) {
    WorldMapSetVector(worldMap, index_, int32_t(points_.size()), type_, shapeType_, scaleType_,
                      width_, borderWidth_, colorR_, colorG_, colorB_, colorA_ * alpha_,
                      colorBorderR_, colorBorderG_, colorBorderB_, colorBorderA_ * alpha_);
    if (isValid_) return;
    for (size_t i = 0; i < points_.size(); ++i)
        WorldMapSetVectorPoint(worldMap, index_, int32_t(i), points_[i].longitude(),
                               points_[i].latitude(), points_[i].scale());
    isValid_ = true;
}

Vector* VectorManager::createVectorForKey(const std::string& key, int vectorType,
                                          int vectorShapeType, int vectorScaleType) {
    // Destroys any shape already under this key, so pointers handed out for it dangle.
    removeVectorForKey(key);
    auto vector = std::make_unique<Vector>(vectorType, vectorShapeType, vectorScaleType);
    // With the old entry gone, the size is the next free index.
    vector->setIndex(int(vectors_.size()));
    Vector* created = vector.get();
    vectors_[key] = std::move(vector);
    numVectorsIsValid_ = false;
    return created;
}

Vector* VectorManager::vectorForKey(const std::string& key) const {
    const auto it = vectors_.find(key);
    return it == vectors_.end() ? nullptr : it->second.get();
}

void VectorManager::removeVectorForKey(const std::string& key) {
    const auto it = vectors_.find(key);
    if (it == vectors_.end()) return;
    const int removed = it->second->index();
    // The map runs in key order, not index order, so every entry is checked: removing index 1 of
    // 0, 1, 2 turns 2 into 1.
    for (auto& [other, vector] : vectors_)
        if (vector->index() > removed) vector->setIndex(vector->index() - 1);
    vectors_.erase(it);
    numVectorsIsValid_ = false;
}

void VectorManager::updateVectorsWithDeltaTime(float deltaTime, _WorldMapGL* worldMap) {
    // Returning before the flags change keeps pending edits for a later call.
    if (!worldMap) return;
    if (!numVectorsIsValid_) {
        WorldMapSetNumVectors(worldMap, int32_t(vectors_.size()));
        // An index may now belong to another shape, so all points are sent again.
        for (auto& [key, vector] : vectors_) vector->invalidate();
    }
    for (auto& [key, vector] : vectors_) vector->updatePointsWithDeltaTime(deltaTime, worldMap);
    numVectorsIsValid_ = true;
}
