#include "screens/FittedTitle.h"

#include <QFontMetrics>
#include <algorithm>
#include <optional>

namespace screens {

namespace {

// Words wrapped greedily into lines no wider than `width`. A word alone wider than that: none
// when `refuseLongWords`, else the word on a line of its own.
std::optional<QStringList> wrapped(const QStringList& words, const QFontMetrics& metrics,
                                   int width, bool refuseLongWords) {
    QStringList lines;
    for (const QString& word : words) {
        if (refuseLongWords && metrics.horizontalAdvance(word) > width) return std::nullopt;
        if (!lines.isEmpty()) {
            const QString joined = lines.back() + u' ' + word;
            if (metrics.horizontalAdvance(joined) <= width) {
                lines.back() = joined;
                continue;
            }
        }
        lines.append(word);
    }
    return lines;
}

}  // namespace

FittedTitle fitTitle(const QString& title, QFont font, int largest, int smallest, QSize box) {
    const QStringList words = title.split(u' ', Qt::SkipEmptyParts);
    smallest = std::min(smallest, largest);
    for (int size = largest; size >= smallest; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        const int room = std::max(1, box.height() / metrics.lineSpacing());
        if (const std::optional<QStringList> lines = wrapped(words, metrics, box.width(), true);
            lines && lines->size() <= room)
            return {size, *lines};
    }
    // Too long even at the smallest size: what fits, elided.
    font.setPixelSize(smallest);
    const QFontMetrics metrics(font);
    const int room = std::max(1, box.height() / metrics.lineSpacing());
    QStringList lines = *wrapped(words, metrics, box.width(), false);
    if (lines.size() > room) {
        const QString rest = QStringList(lines.mid(room - 1)).join(u' ');
        lines = lines.mid(0, room - 1);
        lines.append(rest);
    }
    for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, box.width());
    return {smallest, lines};
}

}  // namespace screens
