#pragma once
// A favourite's row: the place's name and region, its latest observed temperature (in the
// user's unit) and weather symbol, an alert icon and a live clock of the place's time zone.
// The favourites screen fills name, region and the clock's zone and hands the observation
// over; the row draws temperature and symbol from it.
#include <QLabel>
#include <memory>

#include "screens/BundleImages.h"
#include "screens/clock/HVClock.h"
#include "screens/table/TableViewCell.h"
#include "services/HVAlertDescriptor.h"
#include "services/WeatherRecords.h"

namespace screens {

// How the favourites' rules hand a row its observation.
class ObservationDisplay {
public:
    virtual ~ObservationDisplay() = default;
    virtual void setObs(std::shared_ptr<services::WSObs> obs) = 0;
};

class FavoriteCell : public TableViewCell, public ObservationDisplay {
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "FavoriteCell";
    static constexpr int kSymbolSize = 40;

    struct Environment {
        ImageLookup images;          // empty: the app bundle's
        HVClock::Environment clock;  // the row's clock
    };

    FavoriteCell();
    explicit FavoriteCell(Environment environment, QWidget* parent = nullptr);

    QLabel* cityLabel() const { return cityLabel_; }
    QLabel* regionLabel() const { return regionLabel_; }
    QLabel* ttLabel() const { return ttLabel_; }
    // Shows the symbol image (none: no pixmap).
    QLabel* symbolView() const { return symbolView_; }
    QLabel* alertImage() const { return alertImage_; }
    HVClock* clock() const { return clock_; }

    const std::shared_ptr<services::WSObs>& obs() const { return obs_; }
    // Stores the observation (null: none) and redraws.
    void setObs(std::shared_ptr<services::WSObs> obs) override;
    // Draws temperature and symbol from the observation: no temperature for a missing one
    // (-9999 or below), no symbol for a code below 1.
    void updateView();
    // The icon of the highest severity: 1 and 2 their own, any other the third; an empty list
    // shows none.
    void setAlertLevelForAlertList(const services::HVAlertList& alerts);

    // Lets go of the observation; what shows stays until the screen hands over the next.
    void prepareForReuse() override;
    // While editing, the clock gives its room to the name.
    void setEditing(bool editing, bool animated) override;
    // Selected rows draw their clock in black.
    void setHighlighted(bool highlighted) override;

private:
    ImageLookup images_;
    QLabel* cityLabel_;
    QLabel* regionLabel_;
    QLabel* ttLabel_;
    QLabel* symbolView_;
    QLabel* alertImage_;
    HVClock* clock_;
    std::shared_ptr<services::WSObs> obs_;
};

}  // namespace screens
