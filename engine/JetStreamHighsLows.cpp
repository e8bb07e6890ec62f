// The centres of lows and highs in a mean sea-level pressure map, searched in the background:
// a pyramid of averaged copies of the map is scanned level by level for samples that stand out
// from both neighbours of their row by 2 hPa, and each find is placed on the lowest or highest
// map pixel of the block it stands for.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"

namespace {

// Lows below 1012 hPa and highs above 1014 hPa (raw v means v x 200 / 65535 + 880 hPa), on the
// pyramid levels of blocks from 8 x 8 map pixels up.
const JetStreamSearchDescriptor kLows = {1, 655.35f, 0.0f, 43253.1f, 6, 14};
const JetStreamSearchDescriptor kHighs = {2, 655.35f, 43908.45f, 70000.0f, 6, 14};

// Beyond this a map's byte size leaves the pyramid's 32-bit sizes.
constexpr int64_t kMaxSearchPixels = int64_t(1) << 28;

void freeCandidates(JetStreamPyramid* pyramid) {
    for (JetStreamCandidate* c = pyramid->candidates; c;) {
        JetStreamCandidate* next = c->next;
        std::free(c);
        c = next;
    }
    pyramid->candidates = nullptr;
    pyramid->candidateCount = 0;
}

inline uint16_t halfway(uint16_t a, uint16_t b) {
    // Integer halving of the signed difference, toward 0.
    return uint16_t(int32_t(a) + (int32_t(b) - int32_t(a)) / 2);
}

}  // namespace

JetStreamPyramid* JetStreamPyramidCreate(int32_t byteSize, int32_t elementSize) {
    if (byteSize <= 0 || elementSize != 2) return nullptr;
    const int32_t pixelCount = byteSize / elementSize;
    if (pixelCount <= 0) return nullptr;
    int64_t size = 1;
    int32_t log2Size = 0;
    while (size < pixelCount) {
        size <<= 1;
        ++log2Size;
    }
    auto* p = static_cast<JetStreamPyramid*>(std::calloc(1, sizeof(JetStreamPyramid)));
    if (!p) return nullptr;
    p->pixelCount = pixelCount;
    p->bufferSize = int32_t(size * 2);
    p->pixels = static_cast<uint16_t*>(AlignedAlloc(size_t(size) * 2, 16));
    p->levels =
        static_cast<uint16_t**>(std::calloc(size_t(std::max(log2Size, 1)), sizeof(uint16_t*)));
    p->mapCopy = static_cast<uint16_t*>(AlignedAlloc(size_t(pixelCount) * 2, 16));
    if (!p->pixels || !p->levels || !p->mapCopy) {
        JetStreamPyramidDestroy(p);
        return nullptr;
    }
    std::memset(p->pixels, 0, size_t(size) * 2);
    // Level 1 (half the samples) at the start, each further level half the one before.
    size_t offset = 0, samples = size_t(size) / 2;
    for (int32_t i = 0; i < log2Size; ++i) {
        p->levels[i] = p->pixels + offset;
        offset += samples;
        samples /= 2;
    }
    p->levelCount = log2Size + 1;
    return p;
}

void JetStreamPyramidDestroy(JetStreamPyramid* pyramid) {
    if (!pyramid) return;
    freeCandidates(pyramid);
    AlignedFree(pyramid->pixels);
    AlignedFree(pyramid->mapCopy);
    std::free(pyramid->levels);
    std::free(pyramid);
}

void JetStreamFindExtrema(JetStreamPyramid* pyramid, const uint16_t* pixels, int32_t width,
                          const JetStreamSearchDescriptor* d, JetStreamCandidate** candidates,
                          int32_t* count) {
    freeCandidates(pyramid);
    *candidates = nullptr;
    *count = 0;
    if (width <= 0 || pyramid->pixelCount < width) return;
    const int32_t mapWidth = width, mapHeight = pyramid->pixelCount / width;

    // Level i + 1 from level i: odd steps (or a single column) average vertical pairs, even
    // steps horizontal pairs, so that even levels 2m are the map halved m times each way. The
    // sizes each level really has are kept: a map that runs out of rows early halves its
    // columns instead, and the scan must not read past what was built.
    int32_t levelWidth[32] = {mapWidth}, levelHeight[32] = {mapHeight};
    const int32_t top = std::min({d->maxLevel + 1, pyramid->levelCount - 1, 31});
    auto level = [&](int32_t i) -> const uint16_t* {
        return i == 0 ? pixels : pyramid->levels[i - 1];
    };
    int32_t n = mapWidth, r = mapHeight;
    for (int32_t i = 0; i < top; ++i) {
        const uint16_t* in = level(i);
        uint16_t* out = pyramid->levels[i];
        if ((i % 2 == 1 || n == 1) && r > 1) {
            for (int32_t y = 0; y < r / 2; ++y)
                for (int32_t x = 0; x < n; ++x)
                    out[size_t(y) * size_t(n) + size_t(x)] =
                        halfway(in[size_t(2 * y) * size_t(n) + size_t(x)],
                                in[size_t(2 * y + 1) * size_t(n) + size_t(x)]);
            r = std::max(r / 2, 1);
        } else {
            const size_t pairs = size_t(n / 2) * size_t(r);
            for (size_t k = 0; k < pairs; ++k) out[k] = halfway(in[2 * k], in[2 * k + 1]);
            n = std::max(n / 2, 1);
        }
        levelWidth[i + 1] = n;
        levelHeight[i + 1] = r;
    }
    if (!(d->mode & 3)) return;

    // Coarse to fine over the even levels; each level's samples are compared along their row.
    const int32_t highest = std::min(pyramid->levelCount - 3, std::min(d->maxLevel + 1, top));
    const int32_t lowest = std::max((d->minLevel + 1) & ~1, 0);
    JetStreamCandidate** tail = &pyramid->candidates;
    for (int32_t L = highest & ~1; L >= lowest; L -= 2) {
        const int32_t w = levelWidth[L], h = levelHeight[L];
        const int32_t bx = mapWidth / w, by = mapHeight / h;
        const uint16_t* s = level(L);
        for (int32_t j = 0; j < h; ++j) {
            const uint16_t* row = s + size_t(j) * size_t(w);
            for (int32_t k = 1; k < w - 1; ++k) {
                const int32_t c = row[k], l = row[k - 1], rr = row[k + 1];
                if (float(c) < d->minValue || float(c) > d->maxValue) continue;
                if (float(std::abs(c - l)) < d->minDifference ||
                    float(std::abs(rr - c)) < d->minDifference ||
                    float(std::abs(rr - l)) > d->minDifference)
                    continue;
                const int32_t kind = c > l ? 2 : 1;
                if (!(d->mode & kind)) continue;
                auto* box =
                    static_cast<JetStreamCandidate*>(std::malloc(sizeof(JetStreamCandidate)));
                if (!box) break;
                box->kind = kind;
                box->x0 = bx * k;
                box->x1 = std::min(bx * (k + 1), mapWidth) - 1;
                box->y0 = by * j;
                box->y1 = std::min(by * (j + 1), mapHeight) - 1;
                box->next = nullptr;
                *tail = box;
                tail = &box->next;
                ++pyramid->candidateCount;
            }
        }
    }
    *candidates = pyramid->candidates;
    *count = pyramid->candidateCount;
}

void JetStreamLocateExtreme(const uint16_t* pixels, int32_t width, int32_t height,
                            const JetStreamCandidate* box, JetStreamPressureCentre* centre) {
    const bool high = box->kind == 2;
    int32_t best = high ? 0 : 65535, ex = 0, ey = 0;
    for (int32_t y = std::max(box->y0, 0); y <= std::min(box->y1, height - 1); ++y)
        for (int32_t x = std::max(box->x0, 0); x <= std::min(box->x1, width - 1); ++x) {
            const int32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (high ? p > best : p < best) {
                best = p;
                ex = x;
                ey = y;
            }
        }
    // A box of the candidate block's size around the extreme pixel.
    const float bw = float(box->x1 - box->x0 + 1) / float(width);
    const float bh = float(box->y1 - box->y0 + 1) / float(height);
    centre->west = (float(ex) / float(width) - bw / 2.0f) * 360.0f - 180.0f;
    centre->east = centre->west + bw * 360.0f;
    centre->south = (float(ey) / float(height) - bh / 2.0f) * 180.0f - 90.0f;
    centre->north = centre->south + bh * 180.0f;
    centre->kind = high ? 2 : 1;
}

int32_t JetStreamHighsLowsBegin(_JetStreamGL* js, JetStreamHighsLowsWork* work) {
    *work = JetStreamHighsLowsWork{};
    if (!JetStreamTryFlag(&js->slotLock)) return 0;
    // The first pressure map that asks for a search it has not had.
    JetStreamWordMap* m = nullptr;
    for (int32_t step = 0; step < js->descriptor.numTimeSteps[JetStreamDataMapTypePressure];
         ++step) {
        auto* r = static_cast<JetStreamWordMap*>(
            JetStreamSlotRecord(js, JetStreamDataMapTypePressure, 0, step));
        if (r && r->loaded && r->pixels && r->highsLowsRequested && !r->highsLowsDone) {
            m = r;
            break;
        }
    }
    const int64_t pixelCount = m ? int64_t(m->width) * int64_t(m->height) : 0;
    JetStreamPyramid*& pyramid = js->highsLowsPyramid;
    if (m && pixelCount > 0 && pixelCount <= kMaxSearchPixels) {
        if (pyramid && pyramid->pixelCount != pixelCount) {
            JetStreamPyramidDestroy(pyramid);
            pyramid = nullptr;
        }
        if (!pyramid) pyramid = JetStreamPyramidCreate(int32_t(pixelCount * 2), 2);
        if (pyramid) {
            // Only the copy is made under the lock: the main thread's input functions wait
            // for it.
            std::memcpy(pyramid->mapCopy, m->pixels, size_t(pixelCount) * 2);
            work->map = m;
            work->width = m->width;
            work->height = m->height;
            work->serial = m->serial;
        }
    }
    JetStreamReleaseFlag(&js->slotLock);
    return work->map ? 1 : 0;
}

void JetStreamHighsLowsSearch(_JetStreamGL* js, JetStreamHighsLowsWork* work) {
    JetStreamPyramid* pyramid = js->highsLowsPyramid;
    if (!work->map || !pyramid) return;
    for (const JetStreamSearchDescriptor* d : {&kLows, &kHighs}) {
        JetStreamCandidate* list;
        int32_t k;
        JetStreamFindExtrema(pyramid, pyramid->mapCopy, work->width, d, &list, &k);
        if (k == 0) continue;
        auto* grown = static_cast<JetStreamPressureCentre*>(
            std::realloc(work->centres, size_t(work->count + k) * sizeof(JetStreamPressureCentre)));
        if (!grown) break;
        work->centres = grown;
        for (const JetStreamCandidate* c = list; c; c = c->next)
            JetStreamLocateExtreme(pyramid->mapCopy, work->width, work->height, c,
                                   &work->centres[work->count++]);
    }
    freeCandidates(pyramid);
}

void JetStreamHighsLowsFinish(_JetStreamGL* js, JetStreamHighsLowsWork* work) {
    JetStreamWordMap* m = work->map;
    if (m) {
        // The centres join the record only when it still holds the pixels that were searched;
        // otherwise the request stays and the new pixels are searched next time. The main
        // thread holds the lock only while it writes a record.
        JetStreamTakeFlag(&js->slotLock);
        if (m->loaded && m->serial == work->serial && m->highsLowsRequested && !m->highsLowsDone) {
            const size_t total = size_t(m->highsLowsCount) + size_t(work->count);
            auto* grown = work->count ? static_cast<JetStreamPressureCentre*>(std::realloc(
                                            m->highsLows, total * sizeof(JetStreamPressureCentre)))
                                      : m->highsLows;
            if (grown || work->count == 0) {
                if (work->count) {
                    m->highsLows = grown;
                    std::memcpy(m->highsLows + m->highsLowsCount, work->centres,
                                size_t(work->count) * sizeof(JetStreamPressureCentre));
                    m->highsLowsCount += work->count;
                }
                m->highsLowsDone = 1;
                m->highsLowsRequested = 0;
            }
        }
        JetStreamReleaseFlag(&js->slotLock);
    }
    std::free(work->centres);
    *work = JetStreamHighsLowsWork{};
}

void JetStreamFindHighsLows(_JetStreamGL* js) {
    if (!JetStreamTryFlag(&js->jobFlag)) return;
    JetStreamHighsLowsWork work;
    if (JetStreamHighsLowsBegin(js, &work)) {
        JetStreamHighsLowsSearch(js, &work);
        JetStreamHighsLowsFinish(js, &work);
    }
    JetStreamReleaseFlag(&js->jobFlag);
}
