// Point values and climate series of the weather-layer engine for the globe screen: bilinear
// samples of the maps bound for the current frame, blended between time steps and height
// levels as the layers blend them, and of one monthly climate map.
#include <algorithm>
#include <cmath>

#include "engine/ElevationStreamer.h"
#include "engine/JetStreamInternal.h"
#include "engine/SphereView.h"

namespace {

// The four pixels around a position and the fractions between them. The position is clamped
// into the map first, so that the last column and row repeat and nothing is read outside.
struct Taps {
    size_t i00, i10, i01, i11;
    float fx, fy;
};

void axis(float p, int32_t n, int32_t* p0, int32_t* p1, float* f) {
    const float c = p > 0.0f ? std::min(p, float(n)) : 0.0f;  // not a number: 0
    const int32_t i = int32_t(c);
    *p0 = std::min(i, n - 1);
    *p1 = std::min(i + 1, n - 1);
    *f = c - float(i);
}

Taps tapsAt(int32_t width, int32_t height, float x, float y) {
    int32_t x0, x1, y0, y1;
    Taps t;
    axis(x, width, &x0, &x1, &t.fx);
    axis(y, height, &y0, &y1, &t.fy);
    const size_t w = size_t(width);
    t.i00 = size_t(y0) * w + size_t(x0);
    t.i10 = size_t(y0) * w + size_t(x1);
    t.i01 = size_t(y1) * w + size_t(x0);
    t.i11 = size_t(y1) * w + size_t(x1);
    return t;
}

float lerp(float a, float b, float f) { return a + (b - a) * f; }

template <typename T>
float bilinear(const T* p, const Taps& t, T mask) {
    const float a = float(p[t.i00] & mask), b = float(p[t.i10] & mask);
    const float c = float(p[t.i01] & mask), d = float(p[t.i11] & mask);
    return lerp(lerp(a, b, t.fx), lerp(c, d, t.fx), t.fy);
}

// 0..1, a value that is not a number becoming 0.
float unit(float x) { return x > 0.0f ? std::min(x, 1.0f) : 0.0f; }

template <typename M>
bool present(const M* m) {
    return m && m->loaded;
}

// Two time steps of one level pair of byte maps: [level][step].
float sampleQuad(const JetStreamByteMap* const m[4], float u, float v, float timeFraction,
                 float levelFraction) {
    float s[4];
    for (int32_t k = 0; k < 4; ++k)
        s[k] = JetStreamSampleByte(m[k]->pixels, m[k]->width, m[k]->height, u, v);
    return lerp(lerp(s[0], s[1], timeFraction), lerp(s[2], s[3], timeFraction), levelFraction);
}

float sampleWind(JetStreamVectorMap* const m[4], bool uPlane, float u, float v, float timeFraction,
                 float levelFraction) {
    float s[4];
    for (int32_t k = 0; k < 4; ++k)
        s[k] = JetStreamSampleByte(uPlane ? m[k]->uPixels : m[k]->vPixels, m[k]->width,
                                   m[k]->height, u, v);
    return lerp(lerp(s[0], s[1], timeFraction), lerp(s[2], s[3], timeFraction), levelFraction);
}

// Reference minus detailed relief at the point, in degrees at 0.0065 per metre; false when
// either stream has no tile there yet.
bool heightCorrection(const _JetStreamGL* js, float u, float v, float* correction) {
    ElevationStreamer* e = js->elevationStreamer;
    const int32_t z = std::clamp(js->zoomLevel, 0, 24);
    const int32_t columns = 2 << z, rows = 1 << z;
    const float gx = u * float(columns), gy = (1.0f - v) * float(rows);  // rows from the north
    const int32_t tx = std::clamp(int32_t(std::floor(gx)), 0, columns - 1);
    const int32_t ty = std::clamp(int32_t(std::floor(gy)), 0, rows - 1);
    float h[2];
    for (int32_t stream = 1; stream >= 0; --stream) {
        const ElevationTile* t = ElevationStreamerTileTexture(e, stream, z, tx, ty);
        if (!t || !t->pixels || t->width <= 0 || t->height <= 0) return false;
        // The tile may be coarser than the frame's level and stop short of its area by its
        // margins.
        const float n = float(1 << std::clamp(z - t->level, 0, 24));
        const float px =
            (gx - float(t->x) * n) / n * float(t->width + t->marginLeft - t->marginRight) -
            float(t->marginLeft);
        const float py =
            (gy - float(t->y) * n) / n * float(t->height + t->marginTop - t->marginBottom) -
            float(t->marginTop);
        h[stream] = JetStreamSampleWordAt(reinterpret_cast<const uint16_t*>(t->pixels), t->width,
                                          t->height, px, py);
    }
    *correction = (h[1] - h[0]) * 0.0065f;
    return true;
}

bool temperatureAt(const _JetStreamGL* js, float u, float v, float* value) {
    if (js->temperatureMissing) return false;
    for (const JetStreamByteMap* m : js->boundTemperature)
        if (!present(m) || m == &js->fullMap) return false;
    // The steps are those of the bound type (the monthly types have twelve); the level
    // fraction is the forecast temperature's, which mixes minimum and maximum in that view.
    const int32_t t = js->boundTemperatureType;
    float c = sampleQuad(js->boundTemperature, u, v, js->timeFraction[t],
                         js->levelFraction[JetStreamDataMapTypeTemperature]) *
                  0.5019608f -
              64.0f;
    if (js->elevationStreamer) {
        float correction;
        if (!heightCorrection(js, u, v, &correction)) return false;
        c += correction;
    }
    *value = c;
    return true;
}

bool windAt(const _JetStreamGL* js, bool uPlane, float u, float v, float* value) {
    for (const JetStreamVectorMap* m : js->boundWind)
        if (!present(m) || m == &js->calmWindMap) return false;
    float du, dv;
    if (js->descriptor.loadWindDetailData && JetStreamDetailPosition(js, u, v, &du, &dv)) {
        // Inside the detail area only the detail maps answer: no calm stands in for them.
        for (const JetStreamVectorMap* m : js->boundWindDetail)
            if (!present(m) || m == &js->calmWindMap) return false;
        const int32_t t = JetStreamDataMapTypeWindDetail;
        *value = sampleWind(js->boundWindDetail, uPlane, du, dv, js->timeFraction[t],
                            js->levelFraction[t]) -
                 128.0f;
        return true;
    }
    const int32_t t = JetStreamDataMapTypeWind;
    *value =
        sampleWind(js->boundWind, uPlane, u, v, js->timeFraction[t], js->levelFraction[t]) - 128.0f;
    return true;
}

bool pressureAt(const _JetStreamGL* js, float u, float v, float* value) {
    JetStreamWordMap* const* m = js->boundPressure;
    if (js->pressureMissing || !present(m[0]) || !present(m[1])) return false;
    const float p = lerp(JetStreamSampleWord(m[0]->pixels, m[0]->width, m[0]->height, u, v),
                         JetStreamSampleWord(m[1]->pixels, m[1]->width, m[1]->height, u, v),
                         js->timeFraction[JetStreamDataMapTypePressure]);
    *value = p * 0.0030518044f + 880.0f;
    return true;
}

bool precipitationAt(const _JetStreamGL* js, int32_t bit, float u, float v, float* value) {
    JetStreamWordMap* const* m = js->boundPrecipitation;
    if (js->precipitationMissing || !present(m[0]) || !present(m[1])) return false;
    const bool type = bit == 32;
    const uint16_t mask = type ? 0xC000 : 0x3FFF;
    const float p =
        lerp(JetStreamSampleWordMasked(m[0]->pixels, m[0]->width, m[0]->height, u, v, mask),
             JetStreamSampleWordMasked(m[1]->pixels, m[1]->width, m[1]->height, u, v, mask),
             js->timeFraction[JetStreamDataMapTypePrecipitation]);
    *value = type ? std::floor(p / 16384.0f + 0.5f) : p * 4.0f * 0.0009765774f;
    return true;
}

// Two time steps of 8-bit maps, mixed by the fraction.
template <typename M>
float sampleBytePair(M* const m[2], float u, float v, float timeFraction) {
    return lerp(JetStreamSampleByte(m[0]->pixels, m[0]->width, m[0]->height, u, v),
                JetStreamSampleByte(m[1]->pixels, m[1]->width, m[1]->height, u, v), timeFraction);
}

bool climateAt(const _JetStreamGL* js, float u, float v, float* value) {
    JetStreamClimateMap* const* m = js->boundClimate;
    if (js->climateMissing || !present(m[0]) || !present(m[1])) return false;
    const int32_t k = std::clamp(js->settings.climateDataType, 0, 2);
    *value =
        sampleBytePair(m, u, v, js->timeFraction[js->climateSlotType[k]]) * js->climateScale[k] +
        js->climateOffset[k];
    return true;
}

bool thunderstormAt(const _JetStreamGL* js, float u, float v, float* value) {
    JetStreamByteMap* const* m = js->boundThunderstorm;
    if (!present(m[0]) || !present(m[1])) return false;
    *value = sampleBytePair(m, u, v, js->timeFraction[JetStreamDataMapTypeCloudSim]) / 255.0f;
    return true;
}

float sampleChain(const JetStreamCloudSimMap* m, float u, float v) {
    const JetStreamMipLevel& l = m->levels[0];
    return JetStreamSampleByte(l.pixels, l.width, l.height, u, v);
}

bool cloudCoverAt(const _JetStreamGL* js, float u, float v, float* value) {
    float cover = 0.0f;
    // The low and the medium layer.
    for (int32_t layer = 0; layer < 2; ++layer) {
        const JetStreamCloudSimMap* a = js->boundClouds[layer][0].sim;
        const JetStreamCloudSimMap* b = js->boundClouds[layer][1].sim;
        if (!present(a) || !present(b) || a->levelCount < 1 || b->levelCount < 1) return false;
        cover += lerp(sampleChain(a, u, v), sampleChain(b, u, v),
                      js->timeFraction[JetStreamDataMapTypeCloudSim]);
    }
    *value = std::clamp(cover / 255.0f, 0.0f, 1.0f);
    return true;
}

}  // namespace

// ---- samplers ---------------------------------------------------------------------------------

float JetStreamSampleByte(const uint8_t* pixels, int32_t width, int32_t height, float u, float v) {
    return bilinear<uint8_t>(pixels, tapsAt(width, height, u * float(width), v * float(height)),
                             0xff);
}

float JetStreamSampleWord(const uint16_t* pixels, int32_t width, int32_t height, float u, float v) {
    return JetStreamSampleWordMasked(pixels, width, height, u, v, 0xffff);
}

float JetStreamSampleWordMasked(const uint16_t* pixels, int32_t width, int32_t height, float u,
                                float v, uint16_t mask) {
    return bilinear<uint16_t>(pixels, tapsAt(width, height, u * float(width), v * float(height)),
                              mask);
}

float JetStreamSampleWordAt(const uint16_t* pixels, int32_t width, int32_t height, float x,
                            float y) {
    return bilinear<uint16_t>(pixels, tapsAt(width, height, x, y), 0xffff);
}

int32_t JetStreamDetailPosition(const _JetStreamGL* js, float u, float v, float* du, float* dv) {
    *du = (360.0f * u - 180.0f - js->detailWest) / (js->detailEast - js->detailWest);
    *dv = (180.0f * v - 90.0f - js->detailSouth) / (js->detailNorth - js->detailSouth);
    // Bounds never set (all 0) give no number and so no detail area.
    return *du >= 0.0f && *du <= 1.0f && *dv >= 0.0f && *dv <= 1.0f;
}

// ---- queries ----------------------------------------------------------------------------------

int32_t JetStreamDataAtCoord(_JetStreamGL* js, float longitude, float latitude, int32_t bit,
                             float* value) {
    // The next binding takes this type's maps even while its layer is off. The binding knows
    // precipitation by bit 16 and thunderstorms by the cloud bit 64, so a lone question for the
    // precipitation type or the thunderstorm field asks for those maps too.
    js->preloadMask |= bit;
    if (bit & 32) js->preloadMask |= 16;
    if (bit & 128) js->preloadMask |= 64;

    const float u = unit(longitude / (2.0f * kEnginePi) + 0.5f);
    const float v = unit(latitude / kEnginePi + 0.5f);
    float result = 0.0f;
    bool ok = false;
    switch (bit) {
        case 1:
        case 2:
            ok = windAt(js, bit == 1, u, v, &result);
            break;
        case 4:
            ok = temperatureAt(js, u, v, &result);
            break;
        case 8:
            ok = pressureAt(js, u, v, &result);
            break;
        case 16:
        case 32:
        case 48:
            ok = precipitationAt(js, bit, u, v, &result);
            break;
        case 64:
            ok = cloudCoverAt(js, u, v, &result);
            break;
        case 128:
            ok = thunderstormAt(js, u, v, &result);
            break;
        case 256:
            ok = climateAt(js, u, v, &result);
            break;
        default:
            break;
    }
    if (!ok) return 0;
    *value = result;
    return 1;
}

int32_t JetStreamDataSeriesAtCoord(_JetStreamGL* js, float longitude, float latitude, int32_t month,
                                   int32_t kind, float* value) {
    if (kind < 0 || kind > 5) return 0;
    const float u = unit(longitude / (2.0f * kEnginePi) + 0.5f);
    const float v = unit(latitude / kEnginePi + 0.5f);
    if (kind >= 3) {
        const int32_t k = kind - 3;
        auto* m = static_cast<JetStreamClimateMap*>(
            JetStreamAcquireMap(js, js->climateSlotType[k], 0, month));
        if (!present(m)) return 0;
        *value = JetStreamSampleByte(m->pixels, m->width, m->height, u, v) * js->climateScale[k] +
                 js->climateOffset[k];
        return 1;
    }
    auto* m = static_cast<JetStreamByteMap*>(
        JetStreamAcquireMap(js, JetStreamDataMapTypeSeaSurfaceTemperature + kind, 0, month));
    if (!present(m) || m == &js->fullMap) return 0;
    *value = JetStreamSampleByte(m->pixels, m->width, m->height, u, v) * 0.5019608f - 64.0f;
    return 1;
}
