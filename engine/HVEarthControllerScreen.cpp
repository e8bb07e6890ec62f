// The globe screen's operations on the controller: the visible rectangle, point queries, the
// legends, the climate view, the map-engine data selection and bundle pictures.
#include <algorithm>
#include <cmath>

#include "engine/HVEarthController.h"
#include "engine/NGCore.h"

GeoRect HVEarthController::viewRectGeoCoords() const { return viewRectForSphereView(sv_); }

// The view's offset and scale are turned into a rectangle in degrees whose last value is negative
// for a positive scaleY, as the rectangle starts at its northern edge and runs south. With both
// offsets at -1, scaleX 1 and scaleY 2, x is -180, y is 0 + 180 - 90 = 90, and the extents are 360
// and -180: the whole globe.
GeoRect HVEarthController::viewRectForSphereView(const SphereView& view) {
    // Before the first draw the view record has no scale.
    if (view.scaleX == 0.0f || view.scaleY == 0.0f) return GeoRect::null();
    double x = -180.0 * (double(view.offsetX) + 1.0) / double(view.scaleX) - 180.0;
    // A view scrolled round the globe more than once still names a longitude.
    x = std::fmod(x, 360.0);
    // fmod keeps the sign of its first argument and leaves x between -360 and 360, so one turn
    // either way is enough to bring it into -180 to 180. A raw x of -270 becomes 90.
    if (x < -180.0) x += 360.0;
    if (x > 180.0) x -= 360.0;
    const double y = -180.0 * (double(view.offsetY) + 1.0) / double(view.scaleY) +
                     360.0 / double(view.scaleY) - 90.0;
    return {x, y, 360.0 / double(view.scaleX), -360.0 / double(view.scaleY)};
}

// --- Point queries ---------------------------------------------------------------------------

HVPointData HVEarthController::pointDataWithSampler(double dateTime, int mask,
                                                    const PointSampler& sample) {
    // Each measure has one bit in the mask. A field whose bit is clear keeps its default, and the
    // sampler is not called at all for a mask of 0, which lets dataAtCoord pass an empty sampler.
    HVPointData d;
    d.dtg = dateTime;
    auto ask = [&](int bit, std::optional<float>& into) {
        if (mask & bit) into = sample(bit);
    };
    ask(4, d.tt);
    ask(8, d.ppp);
    ask(16, d.rrr);
    // The type arrives as a float like the other samples and is rounded to the nearest whole
    // number, so 1.6 gives 2. Without a sample the field is left alone.
    if (mask & 32)
        if (const std::optional<float> type = sample(32)) d.rrrType = int(std::lround(*type));
    ask(64, d.n);
    // Speed and direction are both derived from the two wind components, so asking for either one
    // samples both. If one component is missing, neither result is set.
    if (mask & 3) {
        const std::optional<float> u = sample(1);
        const std::optional<float> v = sample(2);
        if (u && v) {
            if (mask & 1) d.ff = std::sqrt(*u * *u + *v * *v) * 1.94384449f;
            // The direction the wind comes from, clockwise from north.
            if (mask & 2) d.dd = std::atan2(*u, *v) * 180.0f / kEnginePi + 180.0f;
        }
    }
    ask(128, d.tsp);
    ask(256, d.cli);
    return d;
}

HVPointData HVEarthController::dataAtCoord(float longitude, float latitude, int dataType) {
    // Without the weather engine the mask is forced to 0 and the answer carries the time alone.
    if (!jetStream_) return pointDataWithSampler(dateTime_, 0, {});
    const float lon = longitude * kEnginePi / 180.0f, lat = latitude * kEnginePi / 180.0f;
    // Captures small enough for the sampler to hold without a heap block: asked every frame.
    return pointDataWithSampler(dateTime_, dataType, [this, lon, lat](int bit) {
        return jetStreamDataAtCoord(lon, lat, bit);
    });
}

// A measure that was not asked for stays empty in every month, while one that was asked for always
// holds a number, if need be kHVNoClimateValue. Callers can tell the two apart.
HVClimateMonths HVEarthController::climateMonthsWithSampler(int mask, const SeriesSampler& sample) {
    struct Measure {
        int bit, kind;
        std::optional<float> HVClimateMonth::*value;
    };
    // The request bit and the engine's kind number are separate numberings, and this table is the
    // one place that joins them to a field. A mask of 20, for example, is bits 4 and 16, which ask
    // for kinds 0 and 4 and fill sst and prec_amount.
    static constexpr Measure kMeasures[] = {
        {1, 1, &HVClimateMonth::tmin},         {2, 2, &HVClimateMonth::tmax},
        {4, 0, &HVClimateMonth::sst},          {8, 3, &HVClimateMonth::prec_days},
        {16, 4, &HVClimateMonth::prec_amount}, {32, 5, &HVClimateMonth::mds},
    };
    HVClimateMonths months;
    for (int month = 0; month < 12; ++month) {
        HVClimateMonth values;
        for (const Measure& m : kMeasures) {
            if (!(mask & m.bit)) continue;
            // Set afresh for each call, so that a sampler that writes nothing leaves the marker
            // and not the previous measure's number.
            float value = kHVNoClimateValue;
            sample(month, m.kind, &value);
            values.*m.value = value;
        }
        months.push_back(values);
    }
    return months;
}

HVClimateSeries HVEarthController::dataSeriesAtCoord(float longitude, float latitude,
                                                     int dataType) {
    HVClimateSeries series;
    series.dtg = dateTime_;
    // The time is already filled in here, but measures keeps its default state instead of twelve
    // months of markers.
    if (!jetStream_) return series;
    const float lon = longitude * kEnginePi / 180.0f, lat = latitude * kEnginePi / 180.0f;
    // Captures small enough for the sampler to hold without a heap block.
    series.measures =
        climateMonthsWithSampler(dataType, [this, lon, lat](int month, int kind, float* value) {
            jetStreamDataSeriesAtCoord(lon, lat, month, kind, value);
        });
    return series;
}

// --- Legends ---------------------------------------------------------------------------------

HVLegendEntry HVEarthController::legendEntryWithColorTable(const std::string& paramName,
                                                           const uint32_t* table, int count,
                                                           float minValue, float maxValue) {
    // With no usable table the entry goes back with its name only, before any size is worked out
    // from count.
    HVLegendEntry entry;
    entry.prm = paramName;
    if (!table || count <= 0) return entry;
    // Up to 256 entries make one row; longer tables run 256 to a band of 8 rows.
    const int width = std::min(count, 256);
    // Rounds up to whole bands. A table of 600 entries gives (600 + 255) / 256 = 3 bands, so the
    // strip is 256 wide and 24 high. Its last 88 entries fill the start of the third band, and the
    // rest of that band keeps the zeros of the buffer.
    const int bands = (count + 255) / 256;
    const int height = count <= 256 ? 1 : bands * 8;
    std::vector<uint8_t> strip(size_t(width) * size_t(height) * 4, 0);
    for (int i = 0; i < count; ++i) {
        const int band = i / 256, x = i % 256;
        const uint32_t c = table[i];
        const int rows = count <= 256 ? 1 : 8;
        for (int r = 0; r < rows; ++r) {
            // Each entry is one pixel wide and repeated down all rows of its band. Entry 300 lies
            // in band 1 at x = 44 and fills rows 8 to 15.
            uint8_t* p = &strip[(size_t(band * rows + r) * size_t(width) + size_t(x)) * 4];
            // Shifting puts the lowest byte of the colour first whatever the byte order of the
            // machine.
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16),
            p[3] = uint8_t(c >> 24);
        }
    }
    entry.img =
        createCroppedImageFormByteArray(strip.data(), width, height, float(width) / float(height));
    entry.min = minValue;
    entry.max = maxValue;
    return entry;
}

HVLegendEntry HVEarthController::getDataColorImageForJetStreamDataType(
    int dataType, const std::string& paramName) const {
    const uint32_t* table = nullptr;
    int count = 0;
    float minValue = 0, maxValue = 0;
    // The null test has to come first, because jetStreamLegendImage passes the handle straight on
    // to the engine.
    if (!jetStream_ || !jetStreamLegendImage(dataType, &table, &count, &minValue, &maxValue))
        return HVLegendEntry{paramName, std::nullopt, std::nullopt, std::nullopt};
    return legendEntryWithColorTable(paramName, table, count, minValue, maxValue);
}

std::vector<HVLegendEntry> HVEarthController::getDataColorImages() const {
    std::vector<HVLegendEntry> legends;
    auto add = [&](int type, const char* key) {
        legends.push_back(getDataColorImageForJetStreamDataType(type, key));
    };
    // Wind coloured by temperature shows the speed's colours until the temperature of its
    // height arrives: the legend explains the colours drawn.
    const bool windByTemperature = isWindEnabled_ && isWindTemperatureEnabled_ &&
                                   !(jetStream_ && jetStreamWindColoursBySpeedForNow());
    // Wind coloured by temperature shares the temperature legend, so both layers together add it
    // once. The wind legend further down is added only when wind is drawn in its own colours. With
    // no weather engine the temperature setting alone decides.
    if (isTemperatureEnabled_ || windByTemperature) {
        add(4, temperatureViewType_ == 0   ? kLegendTemperature
               : temperatureViewType_ == 4 ? kLegendSeaSurfaceTemperature
                                           : kLegendTemperatureMinMax);
    }
    if (isWindEnabled_ && !windByTemperature) add(1, kLegendWind);
    if (isPrecipitationEnabled_) add(16, kLegendPrecipitation);
    if (isCloudEnabled_) add(64, kLegendCloudCover);
    if (isIsobareEnabled_) add(8, kLegendPressure);
    if (isClimateDataEnabled_) {
        add(256, climateDataType_ == 2   ? kLegendSunshineHours
                 : climateDataType_ == 1 ? kLegendPrecipitationAmount
                                         : kLegendPrecipitationDays);
    }
    return legends;
}

// --- Layer selection -------------------------------------------------------------------------

void HVEarthController::setClimateViewEnabled(bool on) {
    // A repeated call must end here: switching the view on or off clears the five layers below,
    // and a second call with the same value would wipe out layers chosen since.
    if (on == isClimateViewEnabled_) return;
    isClimateViewEnabled_ = on;
    ++otherRevision_;
    isTemperatureEnabled_ = false;
    isPrecipitationEnabled_ = false;
    isIsobareEnabled_ = false;
    isWindEnabled_ = false;
    isCloudEnabled_ = false;
}

const std::optional<std::vector<uint8_t>>& HVEarthController::tropicalStormData() const {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::optional<std::vector<uint8_t>> none;
    return worldMapStreamingService_ ? worldMapStreamingService_->tropicalStormData() : none;
}

uint64_t HVEarthController::tropicalStormDataRevision() const {
    return worldMapStreamingService_ ? worldMapStreamingService_->tropicalStormDataRevision() : 0;
}

void HVEarthController::tropicalStormDataUnreadable(uint64_t revision) {
    if (worldMapStreamingService_) worldMapStreamingService_->tropicalStormDataUnreadable(revision);
}

void HVEarthController::setMapEngineDataTypes(std::optional<std::vector<std::string>> types) {
    // The service decides first. If it is absent or turns the selection down, the stored types,
    // the revision and the world map all stay as they were.
    if (!worldMapStreamingService_ || !worldMapStreamingService_->setMapEngineDataTypes(types))
        return;
    // Moved only after the service has been given the same list. An empty optional is a valid
    // selection, and worldMapRender then switches the map-engine data off.
    currentMapEngineDataTypes_ = std::move(types);
    ++otherRevision_;
    if (worldMap_) worldMapDataTypesChanged();
}

// --- Bundle pictures -------------------------------------------------------------------------

ImageDataRGBA HVEarthController::loadTextureFromFile(const std::string& fileName,
                                                     bool createMipmaps,
                                                     bool loadAsGrayScale) const {
    ImageDataRGBA out;
    const RgbaImage image =
        view_.loadImage ? view_.loadImage(NGCore::fullPathForFileName(fileName)) : RgbaImage{};
    // The size check keeps the pixel loop below inside the buffer. On failure the result has no
    // levels.
    if (image.isEmpty() || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return out;
    int w = image.width, h = image.height;
    out.width = w;
    out.height = h;
    // The longer side sets the number of levels: 256 by 128 gives 1 + 8 = 9, and 300 by 200 gives
    // 1 + 9 = 10. The shorter side reaches 1 early and stays there.
    out.numLevels =
        createMipmaps
            ? 1 + int(std::max(std::ceil(std::log2(double(w))), std::ceil(std::log2(double(h)))))
            : 1;
    out.levels.reserve(size_t(out.numLevels));
    for (int level = 0; level < out.numLevels; ++level) {
        // Every level is drawn from the picture itself, over a cleared buffer.
        const RgbaImage scaled =
            w == image.width && h == image.height ? image : imageWithImage(image, w, h);
        std::vector<uint8_t> bytes(size_t(w) * size_t(h) * (loadAsGrayScale ? 1 : 4));
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
            const uint8_t* p = &scaled.pixels[i * 4];
            const unsigned a = p[3];
            // Adding 127 before the division rounds to nearest: 255 at alpha 128 gives 32767 / 255
            // = 128.
            auto premultiplied = [a](unsigned c) { return uint8_t((c * a + 127) / 255); };
            if (loadAsGrayScale) {
                // The weights add up to 1000 and 500 rounds, so white gives exactly 255 and the
                // result fits a byte. Grey levels store no alpha; it survives only as the factor
                // applied next.
                const unsigned luma = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
                bytes[i] = premultiplied(luma);
            } else {
                bytes[i * 4 + 0] = premultiplied(p[0]);
                bytes[i * 4 + 1] = premultiplied(p[1]);
                bytes[i * 4 + 2] = premultiplied(p[2]);
                bytes[i * 4 + 3] = uint8_t(a);
            }
        }
        out.levels.push_back(std::move(bytes));
        w = w > 3 ? w / 2 : 1;
        h = h > 3 ? h / 2 : 1;
    }
    return out;
}

void HVEarthController::shutdownImageDataRGBA(ImageDataRGBA& image) {
    // Swapping with an empty vector gives the memory back, which clear() need not do. Width and
    // height are kept.
    std::vector<std::vector<uint8_t>>().swap(image.levels);
    image.numLevels = 0;
}
