#pragma once
// Traces the regions of a raster mask into closed polygons: each region of pixels whose red
// component is above the threshold is followed along its border with 8-neighbour (Moore)
// tracing, and the walk becomes a path with its vertices where the walking direction changes.
//
// The image is drawn into a bitmap two pixels larger than itself, inside a one-pixel black
// frame and mirrored top to bottom; the outlines are in the coordinates of that framed bitmap
// (row 0 at the start of the buffer). Meant for small masks: a walk stops after 10000 steps.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/EPoint.h"

namespace model {

class BorderVectorizer {
public:
    // How the alpha byte of a pixel is placed, with the platform's numbering.
    enum AlphaInfo : uint32_t {
        AlphaNone = 0,
        AlphaPremultipliedLast = 1,
        AlphaPremultipliedFirst = 2,
        AlphaLast = 3,
        AlphaFirst = 4,
        AlphaNoneSkipLast = 5,
        AlphaNoneSkipFirst = 6,
    };
    static constexpr uint32_t kColorSpaceModelRGB = 1;
    static constexpr int kMaxSteps = 10000;
    static constexpr char kTooManyPointsMessage[] = "count 10 000 Too many points in polygon";

    // The layout of the traced bitmap.
    struct BitmapLayout {
        QSizeF size;  // width and height in pixels, kept in single precision
        uint32_t bitsPerComponent = 0;
        uint32_t bitsPerPixel = 0;
        uint32_t bytesPerRow = 0;
        uint32_t bitmapInfo = 0;
        uint32_t imageAlphaInfo = AlphaNone;
        uint32_t colorSpaceGetModel = 0;
        uint32_t colorSpaceGetNumberOfComponents = 0;
    };

    // The nine colours around a point, in row order from the row above: index k is column
    // x + (k mod 3) - 1 of row y + (k div 3) - 1.
    using Neighbourhood = std::array<QColor, 9>;

    BorderVectorizer() = default;

    // The closed outlines of the image's regions, in the order they were found.
    std::vector<QPainterPath> polygonListForImage(const QImage& image);
    // The border from (x, y), the start first; at most kMaxSteps + 1 points.
    std::vector<EPoint> walkBorderX(uint32_t x, uint32_t y);
    // The next point of a walk: the first set neighbour turning from just past the way back.
    static EPoint stepWithEPoint(const EPoint& point, const Neighbourhood& raster);
    // A closed path through the points where the walking direction changes.
    static QPainterPath copyPolygonFromEpointArray(const std::vector<EPoint>& points);

    // The colour of a pixel of the traced bitmap; nothing outside it or for a layout other
    // than 32-bit pixels with their alpha first or last.
    std::optional<QColor> colorAtX(int32_t x, int32_t y) const;
    // The four bytes of a pixel (rows taken as width x 4 bytes); nothing outside the bitmap.
    std::optional<std::array<uint8_t, 4>> copyPixelForX(uint32_t x, uint32_t y) const;
    // The red byte of an alpha-first pixel.
    static uint8_t redForPixelData(const std::array<uint8_t, 4>& pixel) { return pixel[1]; }

    float threshold() const { return threshold_; }
    void setThreshold(float threshold) { threshold_ = threshold; }

    const BitmapLayout& layout() const { return layout_; }
    QSizeF size() const { return layout_.size; }
    const std::vector<uint8_t>& rawImg() const { return rawImg_; }
    // Takes a bitmap made elsewhere (another raster pipeline, or tests of the layouts).
    void setBitmap(std::vector<uint8_t> raw, const BitmapLayout& layout);

private:
    Neighbourhood neighbourhood(const EPoint& point) const;

    BitmapLayout layout_;
    std::vector<uint8_t> rawImg_;
    float threshold_ = 0.0f;
};

}  // namespace model
