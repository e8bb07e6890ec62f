#pragma once
// The tool bar: the close button and the strip of the eight tool items of the globe screen
// (climate view, 3-D, lighting, point picker, legend, locate, share, settings). It shows the
// globe's state in the items and reports every tap to its delegate, the root, which carries
// out the tool. The rules live in SettingsBarModel and SettingsBarLayout; the widget shows and
// forwards.
//
// A row in portrait and a column in landscape; the root places it in its scene container.
#include <memory>

#include "app/presentation/ViewController.h"
#include "app/root/SettingsBar.h"
#include "screens/BundleImages.h"
#include "screens/toolbar/SettingsBarLayout.h"
#include "screens/toolbar/SettingsBarModel.h"
#include "screens/toolbar/ToolStripView.h"

class QToolButton;

namespace app {
class DeviceTraits;
}

namespace screens {

class SettingsBarMap;

class SettingsBarViewController : public app::ViewController,
                                  public app::SettingsBarPanel,
                                  private SettingsBarModel::Listener {
    Q_OBJECT
public:
    struct Environment {
        ImageLookup images;  // empty: the app bundle's
        // The device (null: the root's, else a tablet in the bar's own orientation).
        const app::DeviceTraits* traits = nullptr;
        // The globe read (tests: a fake); null: the globe screen the bar is given.
        SettingsBarMap* map = nullptr;
    };

    // Item sizes and spacing of the strip, on a tablet and on a phone.
    static constexpr QSize kItemSizeTablet{64, 64}, kItemSizePhone{48, 48};
    static constexpr int kSpacingTablet = 8, kSpacingPhone = 2;
    static constexpr QSize kCloseSize{30, 30};

    explicit SettingsBarViewController(Environment environment, QWidget* parent = nullptr);
    ~SettingsBarViewController() override;

    // app::SettingsBarPanel
    void setDelegate(app::SettingsBarViewControllerDelegate* delegate) override {
        delegate_ = delegate;
    }
    void setMapViewController(app::MapViewController* controller) override;
    // The globe's state can be read now.
    void mapViewDidLoad() override { model_.selectedDataChanged(); }
    void selectedDataChanged() override { model_.selectedDataChanged(); }
    QRect rectForItem(int number) const override;
    void setPickerItemSelected(bool selected) override { model_.setPickerSelected(selected); }

    SettingsBarModel& model() { return model_; }
    QToolButton* btnClose() const { return btnClose_; }
    ToolStripView* collectionView() const { return collectionView_; }
    const SettingsBarFrames& framesShown() const { return frames_; }

    void btnCloseWasPressed();
    // Lays the bar out for its size and the interface orientation.
    void adjustLayout();
    // A tablet's bar asks for the length that shows all its items (its thickness is the
    // container's); a phone's shares its strip and asks for none.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // SettingsBarModel::Listener
    void cellChanged(int index) override;
    void itemReported(int number) override;

    void reloadCells();
    bool isTablet() const;
    bool isLandscape() const;

    ImageLookup images_;
    const app::DeviceTraits* traits_;
    SettingsBarMap* givenMap_;
    std::unique_ptr<SettingsBarMap> ownMap_;
    app::SettingsBarViewControllerDelegate* delegate_ = nullptr;
    SettingsBarModel model_;
    QToolButton* btnClose_;
    ToolStripView* collectionView_;
    SettingsBarFrames frames_;
    bool laidOutLandscape_ = false;
};

}  // namespace screens
