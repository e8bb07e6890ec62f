#pragma once
// The quick settings panel: sliders and switches that change the globe's display at once
// (QuickSettingsModel writes each on every change; the globe screen reads them every frame),
// the external-screen switch, and "More", which asks the root to close the panel and open the
// settings root screen. On a phone "More" sits in a tool bar under the rows.
#include <QPointer>

#include "app/presentation/ViewController.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "screens/StringLookup.h"
#include "screens/quicksettings/QuickSettingsModel.h"

class QLabel;
class QToolButton;

namespace screens {

class FloatSlider;
class ToggleSwitch;

class QuickSettingsViewController : public app::ViewController, public app::QuickSettingsPanel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kWidth = 320;

    struct Environment {
        platform::UserDefaults* defaults = nullptr;  // null: the standard ones
        StringLookup strings;                        // null: the keys as they are
        bool isPhone = false;
    };

    explicit QuickSettingsViewController(Environment environment, QWidget* parent = nullptr);

    void setDelegate(app::QuickSettingsViewControllerDelegate* delegate) override {
        delegate_ = delegate;
    }
    app::QuickSettingsViewControllerDelegate* delegate() const { return delegate_; }

    QSize preferredContentSize() const override;
    QSize sizeHint() const override { return preferredContentSize(); }

    // The outlets.
    QLabel* stateBorderLabel() const { return stateBorderLabel_; }
    FloatSlider* stateBorderAlphaSlider() const { return stateBorderAlphaSlider_; }
    QLabel* benchmarkLabel() const { return benchmarkLabel_; }
    ToggleSwitch* benchmarkSwitch() const { return benchmarkSwitch_; }
    QLabel* favoritesLabel() const { return favoritesLabel_; }
    ToggleSwitch* favouritesSwitch() const { return favouritesSwitch_; }
    QLabel* combineLayersLabel() const { return combineLayersLabel_; }
    ToggleSwitch* combineLayersSwitch() const { return combineLayersSwitch_; }
    QLabel* playbackSpeedLabel() const { return playbackSpeedLabel_; }
    FloatSlider* playbackSpeedSlider() const { return playbackSpeedSlider_; }
    QLabel* cityLightIntensityLabel() const { return cityLightIntensityLabel_; }
    FloatSlider* cityLightIntensitySlider() const { return cityLightIntensitySlider_; }
    QLabel* ambientIntensityLabel() const { return ambientIntensityLabel_; }
    FloatSlider* ambientIntensitySlider() const { return ambientIntensitySlider_; }
    QLabel* appleTVLabel() const { return appleTVLabel_; }
    ToggleSwitch* appleTVSwitch() const { return appleTVSwitch_; }
    QLabel* moreLabel() const { return moreLabel_; }
    QToolButton* moreButton() const { return moreButton_; }
    // The phone's tool bar under the rows (null on a tablet).
    QWidget* toolbar() const { return toolbar_; }

    void updatePlaybackSpeedLabelWithHoursPerSecond(int hours);

    // The controls' actions; a switch action whose sender is no switch changes nothing.
    void stateBorderAlphaChanged(QObject* sender);
    void cityLightIntensityChanged(QObject* sender);
    void ambientLightIntensityChanged(QObject* sender);
    void benchmarkEnabledChanged(QObject* sender);
    void favouritesEnabledChanged(QObject* sender);
    void combineLayersChanged(QObject* sender);
    void playbackSpeedChanged(QObject* sender);
    void appleTVChanged(QObject* sender);
    void pressedMoreButton(QObject* sender);
    void dismiss(QObject* sender);
    // Any accessory button of the table acts as "More".
    void tableViewAccessoryButtonTappedForRowWithIndexPath(int row);

protected:
    // A press on the "More" caption (or its row) acts as its button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    QWidget* addRow(QLabel* caption, QWidget* control);

    StringLookup strings_;
    bool isPhone_;
    QuickSettingsModel model_;
    app::QuickSettingsViewControllerDelegate* delegate_ = nullptr;
    int rows_ = 0;

    QWidget* table_;
    QLabel* stateBorderLabel_;
    FloatSlider* stateBorderAlphaSlider_;
    QLabel* benchmarkLabel_;
    ToggleSwitch* benchmarkSwitch_;
    QLabel* favoritesLabel_;
    ToggleSwitch* favouritesSwitch_;
    QLabel* combineLayersLabel_;
    ToggleSwitch* combineLayersSwitch_;
    QLabel* playbackSpeedLabel_;
    FloatSlider* playbackSpeedSlider_;
    QLabel* cityLightIntensityLabel_;
    FloatSlider* cityLightIntensitySlider_;
    QLabel* ambientIntensityLabel_;
    FloatSlider* ambientIntensitySlider_;
    QLabel* appleTVLabel_;
    ToggleSwitch* appleTVSwitch_;
    QLabel* moreLabel_;
    QWidget* moreRow_ = nullptr;  // a tablet's last row
    QToolButton* moreButton_;
    QWidget* toolbar_ = nullptr;
};

}  // namespace screens
