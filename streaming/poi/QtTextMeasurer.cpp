/*
 * Measures text with Qt font metrics, building the font anew from the application's font for each
 * call.
 */
#include "streaming/poi/QtTextMeasurer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <cmath>

namespace streaming {

QFont labelFont(float size) {
    QFont font = QGuiApplication::font();
    // Qt needs a pixel size above 0: 10.4 becomes 10, and 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

HVTextSize QtTextMeasurer::sizeOfText(const std::string& text, float fontSize) const {
    const QFontMetricsF metrics(labelFont(fontSize));
    return {float(metrics.horizontalAdvance(QString::fromStdString(text))),
            float(metrics.height())};
}

float QtTextMeasurer::lineHeight(float fontSize) const {
    return float(QFontMetricsF(labelFont(fontSize)).height());
}

}  // namespace streaming
