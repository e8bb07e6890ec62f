#pragma once
// The legend popover: a table explaining the layers shown on the globe, one row per layer (a
// colour strip with its value scale in the user's units, or title and text for layers without
// one) and, in the forecast view, a footer text.
//
// The root screen gives it the engine's legend entries (plus a "storm" entry while storms are
// on), the globe's height level and whether to show the footer, then shows it in a popover of
// preferredContentSize().
#include <QScrollArea>
#include <QWidget>
#include <vector>

#include "engine/HVEarthController.h"
#include "screens/StringLookup.h"
#include "screens/legends/LegendCell.h"
#include "screens/legends/LegendRows.h"
#include "screens/legends/LegendScale.h"

namespace platform {
class UserDefaults;
}

namespace screens {

class LegendViewController : public QWidget {
    Q_OBJECT
public:
    // The unit settings are read from `defaults` when the rows are built.
    LegendViewController(const platform::UserDefaults& defaults, StringLookup strings,
                         QWidget* parent = nullptr);

    // Called before the view loads.
    void spectrumImages(std::vector<HVLegendEntry> entries, float heightLevel, bool showFooter);
    // Builds the rows; the content height becomes their sum less 1.
    void viewDidLoad();

    QSizeF preferredContentSize() const { return preferredContentSize_; }
    QScrollArea* tableView() const { return tableView_; }

    int numberOfRows() const { return int(rows_.size()); }
    const std::vector<LegendRow>& rows() const { return rows_; }
    // After viewDidLoad: the row's cell and its height.
    LegendCell* cellForRow(int row) const;
    double heightForRow(int row) const;

    QString infoTextForLIT(int lit) const;
    QString infoTitleForLIT(int lit) const;

    float currentHeightLevel() const { return currentHeightLevel_; }
    bool showForecastFooter() const { return showForecastFooter_; }

private:
    LegendCell* getCellForRow(const LegendRow& row, const LegendUnits& units);
    void updateSpectrumCellContentView(LegendCell* cell, const HVLegendEntry& entry, int lit,
                                       const LegendUnits& units);
    void updateTextCellContentView(LegendCell* cell, int lit);

    const platform::UserDefaults& defaults_;
    StringLookup strings_;
    std::vector<HVLegendEntry> spectrumImages_;
    float currentHeightLevel_ = 0;
    bool showForecastFooter_ = false;
    std::vector<LegendRow> rows_;
    std::vector<LegendCell*> cells_;
    std::vector<double> heights_;
    QScrollArea* tableView_;
    QSizeF preferredContentSize_{kLegendWidth, -1};
};

}  // namespace screens
