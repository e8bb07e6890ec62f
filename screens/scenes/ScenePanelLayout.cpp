#include "screens/scenes/ScenePanelLayout.h"

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

constexpr int kButton = 44;  // a button's side where the strip has room for it
// The edit and play buttons stand this far either side of the centre line where it fits.
constexpr int kPair = 30;
// The least room between a button and the strip's edge, and between a bare disc and it.
constexpr int kEdge = 2;
constexpr int kDiscEdge = 4;
constexpr int kRingInset = 2;  // the ring inside the play button
// A titled item: the disc at the top, the title under it.
constexpr QSize kTitledItem(84, 96);
constexpr int kTitledDisc = 64;
constexpr int kTitledDiscTop = 4;
constexpr int kScenePanelInset = 10;
constexpr int kSpacing = 6;

}  // namespace

int centredOffset(int superExtent, int extent) {
    return int(std::round((superExtent - extent) / 2.0));
}

ScenePanelFrames scenePanelLayout(QSize view, bool landscape, bool tablet, int editWidth) {
    const int m = tablet ? 10 : 0;
    const int e = tablet ? 20 : 0;
    const int thickness = landscape ? view.width() : view.height();
    const int room = std::max(0, thickness - 2 * kEdge);
    // The close button and the pair keep their full size along the strip; across it the pair
    // shares the thickness where two full buttons do not fit, and moves in to stay inside.
    const int close = std::min(kButton, room);
    const int across = std::min(kButton, room / 2);
    const int pair = std::clamp((room - across) / 2, 0, kPair);
    const QSize pairSize = landscape ? QSize(across, kButton) : QSize(kButton, across);

    ScenePanelFrames frames;
    frames.vertical = landscape;
    frames.ring = std::max(0, across - 2 * kRingInset);
    frames.spacing = kSpacing;
    if (landscape) {
        frames.closeImage = "arrow_left";
        frames.close = QRect(centredOffset(view.width(), close), e, close, close);
        const int y = view.height() - e - pairSize.height();
        const int x = centredOffset(view.width(), pairSize.width());
        frames.edit = QRect(QPoint(x - pair, y), pairSize);
        frames.play = QRect(QPoint(x + pair, y), pairSize);
        if (editWidth > pairSize.width()) {
            // A wider edit button: the pair keeps its gap and stays centred across the column,
            // inside its edges.
            const int gap = frames.play.left() - frames.edit.right() - 1;
            const int wide = std::min(editWidth, room - gap - pairSize.width());
            if (wide > pairSize.width()) {
                const int left =
                    std::max(kEdge, centredOffset(view.width(), wide + gap + pairSize.width()));
                frames.edit = QRect(left, y, wide, pairSize.height());
                frames.play.moveLeft(frames.edit.right() + 1 + gap);
            }
        }
        const int top = frames.close.bottom() + 1 + m;
        frames.container = QRect(0, top, view.width(), frames.edit.y() - 2 * m - top);
        frames.contentInsets = QMargins(0, kScenePanelInset, 0, kScenePanelInset);
    } else {
        frames.closeImage = "arrow_up";
        frames.close = QRect(e, centredOffset(view.height(), close), close, close);
        const int x = view.width() - e - pairSize.width();
        const int y = centredOffset(view.height(), pairSize.height());
        frames.edit = QRect(QPoint(x, y - pair), pairSize);
        frames.play = QRect(QPoint(x, y + pair), pairSize);
        const int left = frames.close.right() + 1 + m;
        if (editWidth > pairSize.width()) {
            // A wider edit button reaches into the strip, which keeps most of the length; the
            // play button stays under its middle.
            const int most = std::max(pairSize.width(), (view.width() - left) / 3);
            const int wide = std::min(editWidth, most);
            const int right = x + pairSize.width();
            frames.edit.setLeft(right - wide);
            frames.play.moveLeft(right - wide + centredOffset(wide, pairSize.width()));
        }
        frames.container = QRect(left, 0, frames.edit.x() - 2 * m - left, view.height());
        frames.contentInsets = QMargins(kScenePanelInset, 0, kScenePanelInset, 0);
    }

    // A strip thick enough shows each scene's title under its disc; a thinner one shows bare
    // discs as large as it holds.
    const int titledAcross = landscape ? kTitledItem.width() : kTitledItem.height();
    frames.titles = titledAcross + 2 * kEdge <= thickness;
    if (frames.titles) {
        frames.item = kTitledItem;
        frames.disc = QRect((kTitledItem.width() - kTitledDisc) / 2, kTitledDiscTop, kTitledDisc,
                            kTitledDisc);
    } else {
        const int disc = std::clamp(thickness - 2 * kDiscEdge, 0, kTitledDisc);
        frames.item = QSize(disc, disc);
        frames.disc = QRect(0, 0, disc, disc);
    }
    return frames;
}

}  // namespace screens
