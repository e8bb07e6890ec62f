/*
 * Works out which rows a legend has and where their parts stand. legendRows() picks a kind for
 * each entry, legendCellPrototype() places the parts of that kind, and legendRowHeight() builds on
 * that placement, so cells and heights follow the same numbers.
 */
#include "screens/legends/LegendRows.h"

#include <algorithm>
#include <numeric>

namespace screens {

namespace {
constexpr double kLegendInset = 15;
constexpr double kTextBottomPadding = 10;
constexpr double kStripHeight = 24;
constexpr double kScaleMarginRight = 50, kScaleBelow = 22;
}  // namespace

std::vector<LegendRow> legendRows(const std::vector<HVLegendEntry>& entries, bool showFooter) {
    std::vector<LegendRow> rows;
    rows.reserve(entries.size() + 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int lit = litForParameter(entries[i].prm);
        // An unknown key still gets a row with its own index; only the footer has -1, which must
        // not be used to reach an entry.
        rows.push_back({cellKindForLIT(lit), lit, int(i)});
    }
    if (showFooter) rows.push_back({LegendCellKind::TextOnly, lit::kFooter, -1});
    return rows;
}

LegendCellGeometry legendCellPrototype(LegendCellKind kind, double width, double titleHeight) {
    // At a width of 320 the inner width is 290: 240 for the strip and 50 for the unit beside it.
    const double inner = width - 2 * kLegendInset;
    // What a title of more lines adds.
    const double more = std::max(0.0, titleHeight - kLegendTitleHeight);
    LegendCellGeometry g;
    switch (kind) {
        case LegendCellKind::Spectrum: {
            g.title = QRectF(kLegendInset, 8, inner, kLegendTitleHeight + more);
            g.strip = QRectF(0, 0, inner - kScaleMarginRight, kStripHeight);
            // The scale hangs 2 points below the strip and reaches 20 points under it.
            g.stripView = QRectF(kLegendInset, 32 + more, inner, kStripHeight + kScaleBelow);
            g.text = QRectF(kLegendInset, g.stripView.bottom() + 4, inner, 10);
            break;
        }
        case LegendCellKind::TitleAndText:
            g.title = QRectF(kLegendInset, 8, inner, kLegendTitleHeight + more);
            g.text = QRectF(kLegendInset, 30 + more, inner, 10);
            break;
        case LegendCellKind::TextOnly:
            g.text = QRectF(kLegendInset, 10, inner, 10);
            break;
    }
    return g;
}

double legendRowHeight(LegendCellKind kind, const QString& text, const LegendTextHeight& fit,
                       double width, double titleHeight) {
    const QRectF label = legendCellPrototype(kind, width, titleHeight).text;
    // A TitleAndText row whose text needs 45 is 30 + 45 + 10 = 85 high; with a title of 40 instead
    // of 20 it is 105.
    return label.y() + fit(text, label.width()) + kTextBottomPadding;
}

double legendContentHeight(const std::vector<double>& rowHeights) {
    // The 0.0 keeps the sum in doubles, as an integer start would cut off fractions at each step.
    // The 1 taken off equals the separator line that LegendCell paints at the bottom of a row.
    return std::accumulate(rowHeights.begin(), rowHeights.end(), 0.0) - 1.0;
}

}  // namespace screens
