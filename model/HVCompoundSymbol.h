#pragma once
// Composes a weather-symbol image from its numeric code by stacking up to four layers of the
// symbol image set: precipitation, sun or moon (with the moon's phase for a date), cloud (a
// thunder cloud when the code carries lightning) and a warning.
//
// Code, in decimal: millions 1 sun, 2 moon (3 to 9 the moon flag without an image); the
// hundred-thousands digit the cloud; the last five digits the precipitation image from
// 10000 up; the last two digits lightning; the last digit a warning. Codes ending in 999999
// place every layer over the whole canvas.
//
// Layer rectangles are in canvas pixels with the origin at the bottom left, as the drawing
// surface of the composition has it. One object per symbol; main thread.
#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>

namespace model {

class HVCompoundSymbol {
public:
    HVCompoundSymbol();

    // The composed image, (int(width) x scale) by (height x scale) pixels; a null image for a
    // size without pixels. Without a date a moon shows phase 8.
    QImage symbolForCode(std::uint32_t code, const QSizeF& size, const QDateTime& date);
    QImage symbolForCode(std::uint32_t code, const QSizeF& size);

    // The flags: lightning, precipitation, cloud, then sun or moon.
    void prepareInstanceForSymbolCode(std::uint32_t code);
    // The layer rectangles for the flags of `code`, within `canvas()`.
    void prepareRectsForSymbolCode(std::uint32_t code);

    // Layer images, null when the code has none.
    QImage celestialBodyForSymbol(std::uint32_t code);
    QImage cloudForSymbol(std::uint32_t code);  // also stores the cloud digit
    QImage precForSymbol(std::uint32_t code);   // also sets precipitation to p >= 10000
    QImage warningForSymbol(std::uint32_t code);
    void specialForSymbol(std::uint32_t code);

    // The names the layers take from the image set; empty when the code has no such layer.
    QString celestialBodyNameForSymbol(std::uint32_t code) const;
    QString cloudNameForSymbol(std::uint32_t code) const;
    QString precNameForSymbol(std::uint32_t code) const;
    QString warningNameForSymbol(std::uint32_t code) const;

    // R scaled by s about the origin, then moved by B's size times (1 - s) / 2.
    static QRectF scaleAndCenter(const QRectF& rect, double scale, const QRectF& bounds);
    // R moved by ((P.x - 0.5) B.width, (0.5 - P.y) B.height).
    static QRectF positionAtCenter(const QRectF& rect, const QPointF& point, const QRectF& bounds);

    bool ignoreCelestrial() const { return ignoreCelestrial_; }
    void setIgnoreCelestrial(bool value) { ignoreCelestrial_ = value; }
    bool useCache() const { return useCache_; }
    void setUseCache(bool value) { useCache_ = value; }
    float winscale() const { return winscale_; }
    void setWinscale(float value) { winscale_ = value; }

    bool lightning() const { return lightning_; }
    bool precipitation() const { return precipitation_; }
    std::uint32_t cloud() const { return cloud_; }
    bool celestrial() const { return celestrial_; }
    bool sun() const { return sun_; }
    bool moon() const { return moon_; }
    int moonphase() const { return moonphase_; }
    const QRectF& celestrialRect() const { return celestrialRect_; }
    const QRectF& cloudRect() const { return cloudRect_; }
    const QRectF& precRect() const { return precRect_; }
    const QRectF& canvas() const { return canvas_; }
    void setCanvas(const QRectF& canvas);  // and every layer rectangle to it

private:
    void setupLightningForSymbol(std::uint32_t code);
    void setupPrecipitationForSymbol(std::uint32_t code);
    void setupCloudForSymbol(std::uint32_t code);
    void setupCelestialForSymbol(std::uint32_t code);
    QRectF placed(double scale, double x, double y) const;

    bool lightning_ = false;
    bool precipitation_ = false;
    std::uint32_t cloud_ = 0;
    bool celestrial_ = false;
    bool sun_ = false;
    bool moon_ = false;
    int moonphase_ = 0;
    QRectF celestrialRect_, cloudRect_, precRect_, canvas_;
    QDateTime date_;
    bool ignoreCelestrial_ = false;
    bool useCache_ = false;
    float winscale_ = 1;
};

}  // namespace model
