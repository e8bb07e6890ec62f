#pragma once
// Vector shapes of the globe screen (tropical-storm tracks and cones): a keyed store of
// shapes in geographic coordinates that pushes them into the world-map engine once per update
// step. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _WorldMapGL;

class VectorPoint {
public:
    float longitude() const { return longitude_; }
    void setLongitude(float value) { longitude_ = value; }
    float latitude() const { return latitude_; }
    void setLatitude(float value) { latitude_ = value; }
    // Multiplies the line width at this point.
    float scale() const { return scale_; }
    void setScale(float value) { scale_ = value; }

private:
    float longitude_ = 0, latitude_ = 0, scale_ = 0;
};

#define VECTOR_PROPERTY(name, setter, initial)    \
public:                                           \
    float name() const { return name##_; }        \
    void setter(float value) { name##_ = value; } \
                                                  \
private:                                          \
    float name##_ = initial;

// One shape. type: 0 markers, 1 straight line, 2 smooth curve, 3 filled ring, 4 filled point
// set; shapeType: 0 square ends and markers, 1 round ones; scaleType: 0 widths in pixels, 1
// widths in degrees. Point changes are sent to the engine on the next update; colours and
// widths on every update.
class Vector {
public:
    // initWithType:shapeType:vectorScaleType:
    Vector(int type, int shapeType, int vectorScaleType);

    int type() const { return type_; }
    int shapeType() const { return shapeType_; }
    int scaleType() const { return scaleType_; }
    const std::vector<VectorPoint>& points() const { return points_; }
    bool isValid() const { return isValid_; }
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }

    // Replaces the points by `count` points at (0, 0) with scale 0.
    void setNumPoints(int count);
    // Ignored for an index outside the points.
    void setPointAtIndex(int index, float longitude, float latitude, float scale);
    void invalidate() { isValid_ = false; }
    // Sends the header (types, widths, colours with alpha applied) and, when they changed, the
    // points to the engine.
    void updatePointsWithDeltaTime(float deltaTime, _WorldMapGL* worldMap);

    VECTOR_PROPERTY(width, setWidth, 10.0f)
    VECTOR_PROPERTY(borderWidth, setBorderWidth, 2.0f)
    VECTOR_PROPERTY(colorR, setColorR, 1.0f)
    VECTOR_PROPERTY(colorG, setColorG, 1.0f)
    VECTOR_PROPERTY(colorB, setColorB, 1.0f)
    VECTOR_PROPERTY(colorA, setColorA, 1.0f)
    VECTOR_PROPERTY(colorBorderR, setColorBorderR, 0.0f)
    VECTOR_PROPERTY(colorBorderG, setColorBorderG, 0.0f)
    VECTOR_PROPERTY(colorBorderB, setColorBorderB, 0.0f)
    VECTOR_PROPERTY(colorBorderA, setColorBorderA, 1.0f)
    VECTOR_PROPERTY(alpha, setAlpha, 1.0f)

private:
    int type_, shapeType_, scaleType_;
    std::vector<VectorPoint> points_;
    bool isValid_ = false;
    int index_ = 0;
};

#undef VECTOR_PROPERTY

class VectorManager {
public:
    // Creates a shape under `key` at the end of the engine's array. A key already in use is
    // removed first, so that every shape keeps its own place.
    Vector* createVectorForKey(const std::string& key, int vectorType, int vectorShapeType,
                               int vectorScaleType);
    // The shape, or null.
    Vector* vectorForKey(const std::string& key) const;
    // The later shapes move down one place; nothing for an unknown key.
    void removeVectorForKey(const std::string& key);
    // Rebuilds the engine's array after a create or remove, then sends every shape.
    void updateVectorsWithDeltaTime(float deltaTime, _WorldMapGL* worldMap);

    const std::map<std::string, std::unique_ptr<Vector>>& vectors() const { return vectors_; }
    bool numVectorsIsValid() const { return numVectorsIsValid_; }

private:
    std::map<std::string, std::unique_ptr<Vector>> vectors_;
    bool numVectorsIsValid_ = false;
};
