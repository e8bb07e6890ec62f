/*
 * Turns a list of points into one atlas picture and passes it to the world-map engine, split
 * between update on the main thread and build on a background queue. A request sets
 * recreatePOIAtlas_, update turns it into a numbered build, build lays out, draws and uploads, and
 * a later update hands the result over and moves built_ into drawn_. The fence_ counter works as a
 * try-lock, 0 free and 1 taken, over the pixel buffer, the texture name and built_. Lookups read
 * drawn_, whose order is the sprite order given to the engine.
 */
#include "engine/POIRenderer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "engine/HVEarthController.h"
#include "engine/SharedGLContext.h"
#include "engine/WorldMapPOI.h"
#include "platform/Dispatch.h"

POIRenderer::POIRenderer(float screenScale, std::unique_ptr<POIAtlasRaster> raster)
    : textureWidth_(screenScale > 1.0f ? 2048 : 1024),
      raster_(raster ? std::move(raster) : std::make_unique<POIAtlasRaster>()),
      concurrentContext_(SharedGLContext::createSharingCurrent()) {}

POIRenderer::~POIRenderer() {
    // A build waiting for the fence gives up; one that is drawing hands nothing over.
    ++updateVersionCount_;
    {
        // Queued builds hold a bare this pointer, so the members must outlive them. After this
        // wait no build is left, which is why asyncTexture_ can be read below without the fence.
        std::unique_lock lock(buildsMutex_);
        buildsIdle_.wait(lock, [this] { return buildsInFlight_ == 0; });
    }
    // A texture that never reached the engine is still ours.
    if (asyncTexture_ && asyncTexture_ != syncedTexture_ && concurrentContext_)
        concurrentContext_->perform([this] { glDeleteTextures(1, &asyncTexture_); });
}

void POIRenderer::setPOIs(std::vector<std::shared_ptr<POI>> pois) {
    // Cleared first, so that update does not hand over an atlas of the old list while the new one
    // is being built.
    poisAreReadyToDraw_ = false;
    poisToUpdate_ = std::move(pois);
    recreatePOIAtlas_ = true;
}

void POIRenderer::invalidate() { recreatePOIAtlas_ = true; }

// Both tests are needed: a request raises the version only once update picks it up, and until then
// the flag alone shows that the running build is out of date.
bool POIRenderer::superseded(int version) const {
    return updateVersionCount_.load() != version || recreatePOIAtlas_.load();
}

bool POIRenderer::hasWorkPending() const {
    if (recreatePOIAtlas_.load()) return true;
    {
        std::lock_guard lock(buildsMutex_);
        if (buildsInFlight_ > 0) return true;
    }
    int64_t expected = 0;
    // poiPixels_ is a plain bool guarded by the fence, so it is read only after taking it. The
    // fence is released at once, and a failed attempt counts as pending work.
    if (!fence_.compare_exchange_strong(expected, 1)) return true;  // a build hands over
    const bool waiting = poisAreReadyToDraw_.load() && poiPixels_;
    fence_.fetch_add(-1);
    return waiting;
}

void POIRenderer::update(_WorldMapGL* worldMap) {
    // The exchange clears the request in the same step that reads it, so several requests between
    // two frames start one build.
    if (recreatePOIAtlas_.exchange(false)) {
        const int version = ++updateVersionCount_;
        {
            // Counted before the dispatch, so that the destructor also waits for a build that is
            // queued but has not started.
            std::lock_guard lock(buildsMutex_);
            ++buildsInFlight_;
        }
        // The build gets its own copy of the list, because setPOIs may replace poisToUpdate_ while
        // it runs.
        platform::dispatchGlobal([this, version, pois = poisToUpdate_]() mutable {
            build(version, std::move(pois));
            std::lock_guard lock(buildsMutex_);
            // Notifying with the mutex held keeps the destructor's wait from returning until
            // notify_all is done with the condition variable.
            if (--buildsInFlight_ == 0) buildsIdle_.notify_all();
        });
    }

    // The hand-over never waits: a build holding the fence is picked up in a later frame.
    if (!poisAreReadyToDraw_.load()) return;
    int64_t expected = 0;
    if (!fence_.compare_exchange_strong(expected, 1)) return;
    // Without sprites in the engine the atlas stays waiting, and the next update tries again.
    if (poiPixels_ && WorldMapHasPOISprites(worldMap)) {
        // Sprites that stay keep their fade: the old records belong to the drawn list.
        std::unordered_map<uint64_t, float> fades;
        // Must run before the sprites are overwritten below: index i still means the old drawn_
        // order here. The lid carries a fade over to the point's new index.
        for (size_t i = 0; i < drawn_.pois.size(); ++i)
            fades[drawn_.pois[i]->lid()] = WorldMapGetPOIFade(worldMap, int32_t(i));

        // Marks the texture as handed over, so that the next build and the destructor do not
        // delete it.
        syncedTexture_ = asyncTexture_;
        WorldMapSetPOIAtlas(worldMap, poiPixelBuffer_.data(), textureWidth_, textureWidth_,
                            asyncTexture_);
        // This flag, not poisAreReadyToDraw_, keeps the same atlas from being handed over again in
        // the next frame.
        poiPixels_ = false;

        WorldMapSetNumPOIs(worldMap, int32_t(built_.poiTiles.size()));
        for (size_t i = 0; i < built_.poiTiles.size(); ++i) {
            const POIAtlasTile& t = built_.poiTiles[i];
            const auto old = fades.find(built_.pois[i]->lid());
            WorldMapSetPOI(worldMap, int32_t(i), t.longitude, t.latitude, t.isVisible, t.x, t.y,
                           t.width, t.height, t.pivotX, t.pivotY, t.occludesOthers,
                           old == fades.end() ? 0.0f : old->second);
        }
        drawn_ = std::move(built_);
        built_ = POIAtlasContents{};
    }
    fence_.fetch_add(-1);
}

void POIRenderer::build(int version, std::vector<std::shared_ptr<POI>> pois) {
    for (;;) {
        int64_t expected = 0;
        if (fence_.compare_exchange_strong(expected, 1)) break;
        // Waiting ends for a build whose number is no longer current, so old builds do not pile up
        // behind the fence.
        if (updateVersionCount_.load() != version) return;  // a newer build was asked for
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!superseded(version)) {
        // Four bytes per RGBA pixel: side 1024 gives 4,194,304 bytes.
        const size_t bytes = size_t(textureWidth_) * size_t(textureWidth_) * 4;
        if (poiPixelBuffer_.size() != bytes)
            poiPixelBuffer_.assign(bytes, 0);  // once: it lives as long as the renderer
        else
            std::fill(poiPixelBuffer_.begin(), poiPixelBuffer_.end(), uint8_t(0));
        raster_->begin(poiPixelBuffer_.data(), textureWidth_, textureWidth_);
        POIAtlasContents contents = renderPOIAtlasOnContext(*raster_, textureWidth_, pois);
        raster_->end();

        // Asked again because drawing takes time. A stale result is dropped before it costs an
        // upload.
        if (!superseded(version)) {
            built_ = std::move(contents);
            if (concurrentContext_) {
                concurrentContext_->perform([this] {
                    // A previous upload that was replaced before any hand-over still belongs to
                    // this object and would otherwise leak.
                    if (asyncTexture_ && asyncTexture_ != syncedTexture_)
                        glDeleteTextures(1, &asyncTexture_);
                    asyncTexture_ = 0;
                    glGenTextures(1, &asyncTexture_);
                    glBindTexture(GL_TEXTURE_2D, asyncTexture_);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth_, textureWidth_, 0,
                                 GL_RGBA, GL_UNSIGNED_BYTE, poiPixelBuffer_.data());
                    glBindTexture(GL_TEXTURE_2D, 0);
                    // ES 2.0 has no fences: the main context may only draw a finished upload.
                    glFinish();
                });
            } else {
                asyncTexture_ = 0;  // the engine uploads the pixels at the hand-over
            }
            // Set after the upload has finished. The atomic lets update skip the fence while
            // nothing is ready.
            poiPixels_ = true;
            poisAreReadyToDraw_ = true;
        }
    }
    fence_.fetch_add(-1);
}

POIAtlasContents POIRenderer::renderPOIAtlasOnContext(
    POIAtlasRaster& context, int textureWidth, const std::vector<std::shared_ptr<POI>>& pois) {
    POIAtlasContents out;
    const float W = float(textureWidth);
    float x = 0, t = 0, h = 0;  // cursor, shelf top, shelf height
    auto add = [&](const std::shared_ptr<POI>& poi, POIAtlasTile tile) {
        tile.occludesOthers = poi->occludesOthers;
        tile.isVisible = poi->isVisible;
        tile.longitude = poi->longitude;
        tile.latitude = poi->latitude;
        // If a lid is added more than once, the mapping keeps its last tile.
        out.poiTileIndexMapping[poi->lid()] = int(out.poiTiles.size());
        out.pois.push_back(poi);
        out.poiTiles.push_back(tile);
    };

    for (const auto& poi : pois) {
        if (!poi || !poi->hasImage()) continue;
        const float w = float(poi->image->width), hh = float(poi->image->height);
        if (w > W || hh > W) continue;  // can never fit
        // Opens a new shelf below the tallest image of the current one. With side 1024, a 600x40
        // and then a 500x30 image: 600 + 500 exceeds 1024, so t becomes 40 and the second tile has
        // x 0 and bottom edge 70.
        if (x + w > W) {
            t += h;
            x = 0;
            h = 0;
        }
        if (t + hh > W) break;  // the atlas is full
        POIAtlasTile tile;
        tile.x = x;
        tile.y = t + hh;
        tile.width = w;
        tile.height = hh;
        tile.pivotX = poi->autoPivot ? w / 2 : poi->pivotX;
        tile.pivotY = poi->autoPivot ? hh / 2 : poi->pivotY;
        add(poi, tile);
        context.drawImage(*poi->image, int(x), int(t));
        h = std::max(h, hh);
        x += w;
    }

    if (!context.hasLabelFont()) return out;
    const float xHeight = context.labelXHeight();
    const float L = 1.5f * xHeight + 3.0f;  // line height
    // Names continue to the right of the last image on its shelf.
    float y = t + L;                        // bottom of the current line
    for (const auto& poi : pois) {
        if (!poi || !poi->hasName()) continue;
        const float n = context.labelWidth(*poi->name);
        const float w = n + 3.0f;
        if (w > W) continue;
        if (x + w > W) {
            // The first step must also clear the images beside the line. With t 40, h 30 and L 18,
            // y goes from 58 to 88, so the new line's top is 70, just under the images. With h
            // then 0, later steps are L.
            y += std::max(h, L);
            x = 0;
            h = 0;
        }
        if (y > W) break;
        POIAtlasTile tile;
        tile.x = x;
        tile.y = y;
        tile.width = w;
        tile.height = L;
        tile.pivotX = poi->autoPivot ? context.labelBulletWidth() / 2 : poi->pivotX;
        tile.pivotY = poi->autoPivot ? xHeight / 2 : poi->pivotY;
        add(poi, tile);
        context.drawLabel(*poi->name, x, y - L, w, L);
        x += w;
    }
    return out;
}

int POIRenderer::getIndexForPOI(const POI& poi) const {
    const auto it = drawn_.poiTileIndexMapping.find(poi.lid());
    return it == drawn_.poiTileIndexMapping.end() ? -1 : it->second;
}

std::shared_ptr<POI> POIRenderer::getPOIAtIndex(int index) const {
    if (index < 0 || size_t(index) >= drawn_.pois.size()) return nullptr;
    return drawn_.pois[size_t(index)];
}

std::shared_ptr<POI> POIRenderer::poiForPoint(float x, float y, float screenScale,
                                              const HVEarthController& earthCtrl) const {
    // The hit test takes pixels: x 100 at scale 2 becomes 200. A negative index means that no
    // point was hit.
    const int index = earthCtrl.poiIndexForPoint(x * screenScale, y * screenScale);
    return index < 0 ? nullptr : getPOIAtIndex(index);
}
