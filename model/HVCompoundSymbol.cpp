/*
 * Turns a decimal symbol code into a picture in three steps: flags, layer rectangles, painting.
 * symbolForCode runs them in that order because the rectangles and the names of the cloud and moon
 * images are chosen from flags the first step stores in the object. The flags outlive a call, and
 * some codes leave one untouched, so an object that has served another code can carry a value
 * over. With the cache on, a hit ends the work after the flags, and the rectangles then still
 * belong to an earlier call.
 */
#include "model/HVCompoundSymbol.h"

#include <QPainter>
#include <cmath>

#include "model/HVWeatherSymbols.h"
#include "model/MoonCalculations.h"

namespace model {

namespace {

// Larger symbols are a caller's error; no screen shows them.
constexpr int kMaxSymbolPixels = 4096;

// Code 1523010 leaves 523010 once the millions are cut off, which gives digit 5. A remainder below
// 100000 or above 900000 counts as no cloud and gives 0.
std::uint32_t cloudDigit(std::uint32_t code) {
    const std::uint32_t r = code % 1000000;
    return r >= 100000 && r <= 900000 ? r / 100000 : 0;
}

// An empty name is how the name methods say "no such layer"; it becomes a null image, which the
// drawing step skips.
QImage layer(const QString& name) {
    return name.isEmpty() ? QImage() : HVWeatherSymbols::imageForSymbolName(name);
}

}  // namespace

HVCompoundSymbol::HVCompoundSymbol() : winscale_(float(HVWeatherSymbols::mainScreenScale())) {}

// ---- flags

void HVCompoundSymbol::prepareInstanceForSymbolCode(std::uint32_t code) {
    setupLightningForSymbol(code);
    setupPrecipitationForSymbol(code);
    setupCloudForSymbol(code);
    setupCelestialForSymbol(code);
}

// Endings 10 to 19 raise the flag only when the last five digits are 99910 or more: 99915 sets it,
// while 10015 keeps whatever value it had.
void HVCompoundSymbol::setupLightningForSymbol(std::uint32_t code) {
    const std::uint32_t d = code % 100;
    if (d < 10)
        lightning_ = false;
    else if (d < 20) {
        if (code % 100000 >= 99910) lightning_ = true;
    } else if (d < 60)
        lightning_ = true;
    else if (d < 90)
        lightning_ = false;
    else if (d > 90)
        lightning_ = false;
    // 90 leaves the flag as it is.
}

// The upper bound matters for the layout: 99995 gives false here, so the rectangles are chosen as
// for a dry symbol. precForSymbol sets the flag again without that bound, but only after the
// rectangles are fixed.
void HVCompoundSymbol::setupPrecipitationForSymbol(std::uint32_t code) {
    const std::uint32_t p = code % 100000;
    precipitation_ = p >= 10000 && p <= 99989;
}

void HVCompoundSymbol::setupCloudForSymbol(std::uint32_t code) { cloud_ = cloudDigit(code); }

// The sun and moon flags exclude each other, and both are off outside 1000000 to 9000000.
// moonphase_ is written only for moon codes, so it means something only while moon_ is set.
void HVCompoundSymbol::setupCelestialForSymbol(std::uint32_t code) {
    if (code < 1000000 || code > 9000000) {
        celestrial_ = sun_ = moon_ = false;
        return;
    }
    celestrial_ = true;
    if (code <= 1999999) {
        sun_ = true;
        moon_ = false;
        return;
    }
    sun_ = false;
    moon_ = true;
    if (!date_.isValid()) {
        moonphase_ = 8;
        return;
    }
    // The sign of the value picks the half of the cycle and its size the phase: 50 gives 3 and -50
    // gives 7. The halves meet at both ends, as 2 and -2 both give 1, and 98 and -98 both give 5.
    const double m = MoonCalculations::currentMoonForDate(date_);
    if (m >= 0)
        moonphase_ = m < 3 ? 1 : m < 37.5 ? 2 : m < 62.5 ? 3 : m < 97 ? 4 : 5;
    else
        moonphase_ = m > -3 ? 1 : m > -37.5 ? 8 : m > -62.5 ? 7 : m > -97 ? 6 : 5;
}

// The ranges differ from those of setupLightningForSymbol: endings 50 to 59 clear the flag here,
// and 80 to 90 leave it unchanged.
void HVCompoundSymbol::specialForSymbol(std::uint32_t code) {
    const std::uint32_t d = code % 100;
    if (d >= 10 && d <= 49)
        lightning_ = true;
    else if (d < 80 || d > 90)
        lightning_ = false;
}

// ---- layer images

QString HVCompoundSymbol::precNameForSymbol(std::uint32_t code) const {
    const std::uint32_t p = code % 100000;
    if (p < 10000) return QString();
    // The last digit belongs to the warning and is dropped: 523010 has p = 23010 and gives
    // prec2301. With cloud digit 9, 923010 gives noshadow_prec2301, but 929010 keeps plain
    // prec2901 because its second precipitation digit is 9.
    const QString name = QString::asprintf("prec%04u", p / 10);
    // Without a cloud (digit 9) the drops are drawn without shadows, snow classes aside.
    if (code % 1000000 >= 900000 && (p / 1000) % 10 <= 8) return QStringLiteral("noshadow_") + name;
    return name;
}

// The moon's name uses the stored phase, so setupCelestialForSymbol must have run for the same
// code and date.
QString HVCompoundSymbol::celestialBodyNameForSymbol(std::uint32_t code) const {
    if (code >= 1000000 && code <= 1999999) return QStringLiteral("sun");
    if (code >= 2000000 && code <= 2999999) return QString::asprintf("moon%d", moonphase_);
    return QString();
}

QString HVCompoundSymbol::cloudNameForSymbol(std::uint32_t code) const {
    const std::uint32_t digit = cloudDigit(code);
    if (digit == 0) return QString();
    // Lightning moves the digit up by three, so digit 2 gives cloud2 or, with lightning, cloud5.
    // Names end at cloud8: digit 9 has none, nor do digits from 6 up with lightning.
    const std::uint32_t index = lightning_ ? digit + 3 : digit;
    return index <= 8 ? QString::asprintf("cloud%u", index) : QString();
}

QString HVCompoundSymbol::warningNameForSymbol(std::uint32_t code) const {
    const std::uint32_t w = code % 10;
    if (w == 0) return QString();
    if (w == 2 && code >= 9999990) return QStringLiteral("storm");
    return QString::asprintf("warn%u", w);
}

QImage HVCompoundSymbol::precForSymbol(std::uint32_t code) {
    precipitation_ = code % 100000 >= 10000;
    return layer(precNameForSymbol(code));
}

QImage HVCompoundSymbol::celestialBodyForSymbol(std::uint32_t code) {
    return layer(celestialBodyNameForSymbol(code));
}

QImage HVCompoundSymbol::cloudForSymbol(std::uint32_t code) {
    cloud_ = cloudDigit(code);
    return layer(cloudNameForSymbol(code));
}

QImage HVCompoundSymbol::warningForSymbol(std::uint32_t code) {
    return layer(warningNameForSymbol(code));
}

// ---- layout

QRectF HVCompoundSymbol::scaleAndCenter(const QRectF& rect, double scale, const QRectF& bounds) {
    // A rectangle equal to a 100 wide canvas, scaled by 0.8, becomes 80 wide and starts at 10.
    // Only the size of the bounds counts, so the result is centred only for bounds that start at
    // the origin.
    return QRectF(rect.x() * scale + bounds.width() * (1 - scale) / 2,
                  rect.y() * scale + bounds.height() * (1 - scale) / 2, rect.width() * scale,
                  rect.height() * scale);
}

QRectF HVCompoundSymbol::positionAtCenter(const QRectF& rect, const QPointF& point,
                                          const QRectF& bounds) {
    // The point is a fraction of the bounds, and 0.5, 0.5 moves nothing. A y below 0.5 moves the
    // rectangle up, as y grows upwards here.
    return rect.translated((point.x() - 0.5) * bounds.width(), (0.5 - point.y()) * bounds.height());
}

// On a 100 by 100 canvas, placed(0.8, 0.4, 0.375) first gives an 80 by 80 rectangle at 10, 10,
// then shifts it by -10 and 12.5 to 0, 22.5.
QRectF HVCompoundSymbol::placed(double scale, double x, double y) const {
    return positionAtCenter(scaleAndCenter(canvas_, scale, canvas_), QPointF(x, y), canvas_);
}

void HVCompoundSymbol::setCanvas(const QRectF& canvas) {
    canvas_ = celestrialRect_ = cloudRect_ = precRect_ = canvas;
}

// Reads the stored flags, not the code, for the layout, so prepareInstanceForSymbolCode and
// setCanvas must come first. A rectangle that no branch sets keeps the whole canvas, as for a
// cloud alone.
void HVCompoundSymbol::prepareRectsForSymbolCode(std::uint32_t code) {
    celestrialRect_ = cloudRect_ = precRect_ = canvas_;
    if (code % 1000000 == 999999) return;
    const bool smallCloud = cloud_ == 1 || cloud_ == 4;
    // Sun and moon differ in scale and centre; the moon column also serves the moon-flag
    // codes without an image.
    auto body = [&](double sunScale, double sunX, double sunY, double moonScale, double moonX,
                    double moonY) {
        if (sun_)
            celestrialRect_ = placed(sunScale, sunX, sunY);
        else if (moon_)
            celestrialRect_ = placed(moonScale, moonX, moonY);
    };
    if (celestrial_) {
        if (smallCloud && precipitation_) {
            body(0.8, 0.4, 0.375, 0.75, 0.3975, 0.375);
            cloudRect_ = placed(0.95, 0.615, 0.416);
            precRect_ = placed(1.0, 0.5391, 0.5);
        } else if (smallCloud) {
            body(0.9, 0.4, 0.475, 0.84, 0.4063, 0.475);
            cloudRect_ = placed(1.0, 0.6397, 0.5303);
        } else if (precipitation_ && cloud_ != 0 && cloud_ != 9) {
            body(0.8, 0.435, 0.3516, 0.75, 0.435, 0.3516);
            cloudRect_ = placed(0.925, 0.5127, 0.422);
        } else if (precipitation_) {
            // Here the cloud digit is 0 or 9, neither of which has a cloud image, so the sun or
            // moon stays in the middle.
            body(0.8, 0.5, 0.5, 0.75, 0.5, 0.5);
            cloudRect_ = placed(0.925, 0.5127, 0.422);
        } else {
            body(0.8, 0.435, 0.4492, 0.75, 0.435, 0.4492);
            cloudRect_ = placed(0.925, 0.5127, 0.5193);
        }
    } else if (precipitation_) {
        cloudRect_ = placed(0.9, 0.52, 0.375);
        precRect_ = placed(1.0, 0.5, cloud_ != 0 ? 0.4512 : 0.2);
    }
}

// ---- composition

QImage HVCompoundSymbol::symbolForCode(std::uint32_t code, const QSizeF& size) {
    return symbolForCode(code, size, QDateTime());
}

QImage HVCompoundSymbol::symbolForCode(std::uint32_t code, const QSizeF& size,
                                       const QDateTime& date) {
    date_ = date;
    const double screenScale = HVWeatherSymbols::mainScreenScale();
    prepareInstanceForSymbolCode(code);

    QString key;
    // The phase stands for the date in the key, so moons of the same phase share an image. That is
    // why the flags are set before the lookup.
    if (useCache_) {
        key = moon_ ? QString::asprintf("%d+%d+%u+%04.2f+%04.2f+%2.2f.png", moonphase_,
                                        int(ignoreCelestrial_), code, size.width(), size.height(),
                                        screenScale)
                    : QString::asprintf("%d+%u+%04.2f+%04.2f+%2.2f.png", int(ignoreCelestrial_),
                                        code, size.width(), size.height(), screenScale);
        QImage cached = HVWeatherSymbols::imageFromCacheForKey(key);
        if (!cached.isNull()) return cached;
    }

    setCanvas(QRectF(0, 0, size.width() * winscale_, size.height() * winscale_));
    prepareRectsForSymbolCode(code);

    const double w = std::trunc(size.width()) * winscale_, h = size.height() * winscale_;
    // Written as a negated condition so that a NaN size, which fails every comparison, also ends
    // in a null image.
    if (!(w >= 1 && h >= 1 && w <= kMaxSymbolPixels && h <= kMaxSymbolPixels)) return QImage();
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is stored in the cache and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The rectangles have their origin at the bottom left; the image's rows run down.
        auto draw = [&](const QImage& layer, const QRectF& rect) {
            if (layer.isNull()) return;
            painter.drawImage(QRectF(rect.x(), image.height() - rect.y() - rect.height(),
                                     rect.width(), rect.height()),
                              layer);
        };
        // Painting order is stacking order: precipitation lies at the back and the warning on top.
        draw(precForSymbol(code), precRect_);
        if (!ignoreCelestrial_) draw(celestialBodyForSymbol(code), celestrialRect_);
        draw(cloudForSymbol(code), cloudRect_);
        draw(warningForSymbol(code), canvas_);
    }
    if (useCache_) HVWeatherSymbols::addObjectToCache(image, key);
    return image;
}

}  // namespace model
