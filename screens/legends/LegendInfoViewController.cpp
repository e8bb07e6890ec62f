/*
 * Wraps the legend table in a screen without margins and passes entries in and the wanted size
 * out.
 */
#include "screens/legends/LegendInfoViewController.h"

#include <QVBoxLayout>
#include <cmath>

namespace screens {

LegendInfoViewController::LegendInfoViewController(const platform::UserDefaults& defaults,
                                                   StringLookup strings)
    : legend_(new LegendViewController(defaults, std::move(strings), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(legend_);
}

void LegendInfoViewController::spectrumImages(std::vector<HVLegendEntry> entries, float heightLevel,
                                              bool showFooter) {
    // The entries are handed over before viewDidLoad(), which is called directly here so that the
    // table does not wait for the screen to be shown.
    legend_->spectrumImages(std::move(entries), heightLevel, showFooter);
    legend_->viewDidLoad();
}

QSize LegendInfoViewController::preferredContentSize() const {
    const QSizeF size = legend_->preferredContentSize();
    // With no rows legendContentHeight() gives -1, and Qt treats a size with a negative height as
    // invalid, so the height becomes 0.
    return size.height() < 0
               ? QSize(int(std::lround(size.width())), 0)
               : QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

}  // namespace screens
