#pragma once
// A title under an item's icon or disc, as it is drawn: the largest pixel size from `largest`
// down to `smallest` at which its words, wrapped, fit `box` (as many lines as the box's height
// holds at that size); at the smallest size, the lines that fit, the last one elided when words
// are left over. A pure function of the font's metrics, tested without widgets.
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

namespace screens {

struct FittedTitle {
    int pixelSize = 0;
    QStringList lines;
};
FittedTitle fitTitle(const QString& title, QFont font, int largest, int smallest, QSize box);

}  // namespace screens
