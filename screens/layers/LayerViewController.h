#pragma once
// The layer panel: the strip of weather-layer items beside the globe, the close button, the
// options toggle and (on a tablet) the 3-D and lighting buttons. A tap switches the item's
// layer on the globe screen; the items follow the globe's real layers whenever they change
// (the globe screen and the root call `selectedDataChanged`). It asks its delegate, the root,
// for a layer's options, the storm list, tips with the layer's name and to be hidden. A line
// at the strip's start says while the weather of the shown time loads (in the panel's grey)
// or is missing (in red); its room is kept while it is away, so that the strip's items begin
// beside or below it, never under it, and stay where they are when it comes or goes.
//
// The line's words stay whole: where the panel is too thin for its longest word (a phone's
// column held sideways), the line reaches over the globe beside the panel, as wide as that word
// needs, and lies in the panel's window for that.
//
// A horizontal strip in portrait and a vertical one in landscape; the rules live in
// LayerPanelModel and LayerPanelLayout, the widget shows and forwards.
#include <QPointer>
#include <memory>
#include <vector>

#include "app/globe/GlobeScreenLinks.h"
#include "app/presentation/ViewController.h"
#include "app/presentation/WrappingLabel.h"
#include "app/root/LayerViewControllerDelegate.h"
#include "platform/NotificationCenter.h"
#include "screens/BundleImages.h"
#include "screens/layers/LayerPanelLayout.h"
#include "screens/layers/LayerPanelModel.h"
#include "screens/layers/LayerStripView.h"

class QToolButton;

namespace app {
class DeviceTraits;
}

namespace screens {

class LayerPanelMap;

class LayerViewController : public app::ViewController,
                            public app::LayerPanel,
                            public app::GlobeLayerPanel {
    Q_OBJECT
public:
    struct Environment {
        const platform::UserDefaults* defaults = nullptr;  // null: the standard ones
        StringLookup strings;                              // empty: the keys as they are
        ImageLookup images;                                // empty: the app bundle's
        WallClock* wallClock = nullptr;                    // null: the system's
        // The device (null: the root's, else a tablet in the panel's own orientation).
        const app::DeviceTraits* traits = nullptr;
        platform::NotificationCenter* center = nullptr;  // null: the default centre
        // The storm badge (null: the app delegate's, through the root).
        std::function<bool()> isStormBadgeEnabled;
        std::function<void(bool)> setStormBadgeEnabled;
        // The globe switched (tests: a fake); null: the globe screen the panel is given.
        LayerPanelMap* map = nullptr;
    };

    // Item sizes and spacing of the strip, on a tablet and on a phone: a tablet's six forecast
    // items fit with the weather line's room beside the 3-D and lighting buttons in an
    // 800-point window's column, and a phone's titles fit their items at 8 pixels. Across the
    // strip an item is made no larger than leaves room for the scroll indicator.
    static constexpr QSize kItemSizeTablet{80, 80}, kItemSizePhone{58, 56};
    static constexpr int kSpacingTablet = 8, kSpacingTabletColumn = 4, kSpacingPhone = 4;

    explicit LayerViewController(Environment environment, QWidget* parent = nullptr);
    ~LayerViewController() override;

    LayerPanelModel& model() { return model_; }
    const LayerPanelModel& model() const { return model_; }
    LayerStripView* collectionView() const { return collectionView_; }
    QToolButton* btnClose() const { return btnClose_; }
    QToolButton* btnSettings() const { return btnSettings_; }
    QToolButton* btn3D() const { return btn3D_; }
    QToolButton* btnLighting() const { return btnLighting_; }
    // The weather line: missing or loading weather, or the webcams away. It lies in the
    // panel's window; `weatherLineFrame` is where, in the panel's coordinates.
    app::WrappingLabel* weatherLineLabel() const { return weatherLineLabel_; }
    QRect weatherLineFrame() const;
    const LayerPanelGeometry& geometryShown() const { return geometry_; }

    // What the root asks of the panel.
    void setDelegate(app::LayerViewControllerDelegate* delegate) override;
    QRect rectForLayerItem(int type) const override;
    std::optional<QString> nameForLayerItem(int type) const override;
    void selectedDataChanged() override;
    bool isLightingEnabled() const override { return model_.isLightingEnabled(); }
    void settingsForLayerClosed(int type) override { model_.settingsClosed(type); }

    // What the globe screen asks: the catalogue anew (climate view, webcams), and one layer
    // out of several once layers are no longer combined.
    void updateLayers() override;
    void clearMultiSelectionIfNecessary() override;

    // The globe screen it switches, which it links itself to (and unlinks from before it goes),
    // and its life cycle.
    void setMapViewController(app::MapViewController* controller) override;
    void mapViewDidLoad() override;
    void mapViewDidUpdate() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    // Lays the panel out for its size and the interface orientation.
    void adjustLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    void modelChanged(LayerPanelModel::Change change);
    void showCells();
    void showButtons();
    void showWeatherLine();
    // Where the weather line goes and the strip of items beside or below it.
    struct WeatherLineSlot {
        QRect line, strip;
        int reach = 0;  // how much wider the line is than the panel's column
    };
    WeatherLineSlot weatherLineSlot() const;
    // The widget the line lies in: the panel's window, or the panel when it is a window.
    QWidget* lineHost() const;
    // Puts the line where its slot is, in its host and over the panel, shown while it has a
    // text and the panel shows; run again whenever the panel moves in its window.
    void placeWeatherLine();
    // Watches the panel's ancestors below its window, whose moves move the panel.
    void watchAncestors();
    // Every text the line may show while the webcams are as they are now.
    QStringList possibleLineTexts() const;
    bool isTablet() const;
    bool isLandscape() const;
    QImage image(const QString& name) const;

    // Between the end of the constructor and the start of the destructor: events that come
    // while the members are made or go (a child added or removed) leave the line alone.
    bool built_ = false;
    ImageLookup images_;
    const app::DeviceTraits* traits_;
    platform::NotificationCenter& center_;
    LayerPanelMap* givenMap_;
    std::unique_ptr<LayerPanelMap> ownMap_;
    StringLookup strings_;  // before the model, which gets a copy
    LayerPanelModel model_;
    LayerStripView* collectionView_;
    QToolButton* btnClose_;
    QToolButton* btnSettings_;
    QToolButton* btn3D_;
    QToolButton* btnLighting_;
    QPointer<app::WrappingLabel> weatherLineLabel_;
    QRect weatherLineFrame_;  // in the panel's coordinates, at the column's start edge
    int weatherLineReach_ = 0;
    std::vector<QPointer<QWidget>> watched_;
    LayerPanelGeometry geometry_;
    platform::ObserverToken badgeObserver_;
};

}  // namespace screens
