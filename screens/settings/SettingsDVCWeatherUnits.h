#pragma once
// The units screen: the five quantities (temperature, wind, pressure, precipitation,
// altitude) with the unit each shows now; a chosen row opens a picker of its units, in a
// popover at the row on a tablet, sliding up over a dimmed screen (with Done) on a phone.
// Every entry picked is stored at once and announced (WeatherUnitsModel).
#include <QPointer>
#include <QVariantAnimation>
#include <functional>

#include "app/presentation/PopoverHost.h"
#include "app/presentation/ViewController.h"
#include "screens/StringLookup.h"
#include "screens/settings/PickerViewController.h"
#include "screens/settings/SettingsTableView.h"
#include "screens/settings/WeatherUnitsModel.h"

namespace screens {

class SettingsDVCWeatherUnits : public app::ViewController,
                                private SettingsTableDataSource,
                                private PickerViewDelegate {
    Q_OBJECT
public:
    // The layout it is made with.
    static constexpr char kNib[] = "SettingsDVWeatherUnits";
    // The picker's slide and the dimming's fade.
    static constexpr int kAnimationMs = 300;

    struct Environment {
        platform::UserDefaults* defaults = nullptr;    // null: the standard ones
        platform::NotificationQueue* queue = nullptr;  // null: the default queue
        StringLookup strings;                          // null: the keys as they are
        bool isPhone = false;
    };

    explicit SettingsDVCWeatherUnits(Environment environment, QWidget* parent = nullptr);
    ~SettingsDVCWeatherUnits() override;

    const WeatherUnitsModel& model() const { return model_; }
    SettingsTableView* tableView() const { return pTableView_; }
    PickerViewController* pickController() const { return pPickController_; }
    // The phone's dimming view behind the picker (null on a tablet).
    QWidget* backgroundView() const { return backgroundView_; }
    // The tablet's popover (null until the picker first showed there).
    app::PopoverHost* popover() const { return pPopover_; }
    bool isPickerVisible() const { return pickerVisible_; }
    // The phone's running slide of the picker (null when none runs); tests jump to its end.
    QVariantAnimation* pickerAnimation() const { return animation_; }

    // Shows the picker for the row.
    void presentPicker(IndexPath indexPath);
    // Done: the picker slides away on a phone; the chosen row is no longer marked.
    void dismissPicker();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int numberOfSections() const override { return 1; }
    int numberOfRowsInSection(int section) const override;
    int heightForHeaderInSection(int section) const override;
    QString titleForHeaderInSection(int section) const override;
    TableCellContent cellForRowAtIndexPath(IndexPath indexPath) const override;
    void didSelectRowAtIndexPath(IndexPath indexPath) override;

    int pickerViewNumberOfRows() const override;
    QString pickerViewTitleForRow(int row) const override;
    void pickerViewDidSelectRow(int row) override;

    // Slides the picker between `fromY` and `toY` while the dimming goes between the alphas.
    void animatePicker(int fromY, int toY, double fromAlpha, double toAlpha,
                       std::function<void()> completion);
    void setDimming(double alpha);

    StringLookup strings_;
    bool isPhone_;
    WeatherUnitsModel model_;
    SettingsTableView* pTableView_;
    PickerViewController* pPickController_;  // kept; in the popover on a tablet
    QWidget* backgroundView_ = nullptr;
    QPointer<app::PopoverHost> pPopover_;
    QPointer<QVariantAnimation> animation_;
    bool pickerVisible_ = false;
    double dimming_ = 0.0;  // the dimming view's alpha
};

}  // namespace screens
