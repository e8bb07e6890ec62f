#pragma once
// Draws the points of interest into one texture atlas on a background queue, uploads it on a
// GL context of its own and hands it to the world-map engine, which places, declutters and
// draws the sprites. A tap is mapped back to its point through the engine's hit test.
//
// Threads: every member function runs on the main (GL) thread. A build runs on the global
// queue and shares only the built atlas, the pixel buffer and the texture it made with the
// main thread, under the fence; the lists a tap reads belong to the main thread alone and
// change only when a finished atlas is handed over, so a tap always answers from the list the
// drawn atlas was made from.
#include <GLES2/gl2.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/POI.h"
#include "engine/POIAtlasRaster.h"

struct _WorldMapGL;
class HVEarthController;
class SharedGLContext;

// A point's cell in the atlas: x the left edge and y the bottom edge, in pixels from the
// atlas's top-left corner.
struct POIAtlasTile {
    bool occludesOthers = true, isVisible = true;
    float longitude = 0, latitude = 0;
    float x = 0, y = 0, width = 0, height = 0;
    float pivotX = 0, pivotY = 0;
};

// One laid-out atlas: tiles and points in the same order, and each point's tile by its lid.
struct POIAtlasContents {
    std::vector<POIAtlasTile> poiTiles;
    std::unordered_map<uint64_t, int> poiTileIndexMapping;
    std::vector<std::shared_ptr<POI>> pois;
};

class POIRenderer {
public:
    // The atlas is 2048 pixels square on a screen of scale above 1, else 1024. `raster` draws
    // it (null: images only). Makes its upload context in the share group of the current one.
    explicit POIRenderer(float screenScale = 1.0f,
                         std::unique_ptr<POIAtlasRaster> raster = nullptr);
    // Waits for a build in flight.
    ~POIRenderer();
    POIRenderer(const POIRenderer&) = delete;
    POIRenderer& operator=(const POIRenderer&) = delete;

    // The list to draw next; the next update starts its build.
    void setPOIs(std::vector<std::shared_ptr<POI>> pois);
    void invalidate();
    // Once per draw step: starts a requested build and hands a finished atlas to the engine.
    void update(_WorldMapGL* worldMap);

    // The tile index of the point in the drawn atlas, or -1.
    int getIndexForPOI(const POI& poi) const;
    // The point of tile `index` of the drawn atlas, or null.
    std::shared_ptr<POI> getPOIAtIndex(int index) const;
    // The point under (x, y) in view points; `screenScale` is pixels per point.
    std::shared_ptr<POI> poiForPoint(float x, float y, float screenScale,
                                     const HVEarthController& earthCtrl) const;

    // Lays out the points in shelves over `context`'s atlas (side `textureWidth`) and draws
    // them: images first, then names. Points that do not fit get no tile.
    static POIAtlasContents renderPOIAtlasOnContext(POIAtlasRaster& context, int textureWidth,
                                                    const std::vector<std::shared_ptr<POI>>& pois);

    int textureWidth() const { return textureWidth_; }
    // Atlas builds started so far.
    int updateVersionCount() const { return updateVersionCount_.load(); }
    // A finished atlas waits for the hand-over.
    bool poisAreReadyToDraw() const { return poisAreReadyToDraw_.load(); }
    // An atlas is asked for, being built, or built and not yet handed over: the next frames
    // may show new sprites.
    bool hasWorkPending() const;
    // The points of the drawn atlas, in tile order.
    const std::vector<std::shared_ptr<POI>>& pois() const { return drawn_.pois; }
    // Whether uploads go through a context of their own (else the engine uploads the pixels
    // on the main thread at the hand-over).
    bool hasConcurrentContext() const { return concurrentContext_ != nullptr; }

private:
    void build(int version, std::vector<std::shared_ptr<POI>> pois);
    bool superseded(int version) const;

    const int textureWidth_;
    std::unique_ptr<POIAtlasRaster> raster_;
    std::unique_ptr<SharedGLContext> concurrentContext_;

    // Main thread only.
    std::vector<std::shared_ptr<POI>> poisToUpdate_;
    POIAtlasContents drawn_;  // the atlas the engine draws (its points were the old list)
    GLuint syncedTexture_ = 0;

    // Shared with the build, under the fence.
    mutable std::atomic<int64_t> fence_{0};
    POIAtlasContents built_;
    std::vector<uint8_t> poiPixelBuffer_;
    bool poiPixels_ = false;  // a finished atlas in the buffer waits
    GLuint asyncTexture_ = 0;

    std::atomic<int> updateVersionCount_{0};
    std::atomic<bool> recreatePOIAtlas_{false};
    std::atomic<bool> poisAreReadyToDraw_{false};

    // Builds queued or running, so that the destructor can wait for them.
    mutable std::mutex buildsMutex_;
    std::condition_variable buildsIdle_;
    int buildsInFlight_ = 0;
};
