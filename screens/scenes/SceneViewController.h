#pragma once
// The scene panel: the strip of saved scenes beside the globe (a scene item per scene, then the
// add item), its close button, the edit button that opens the edit table and the play button
// of the slide show with its turning progress ring. The rules live in ScenePanelModel; this
// widget forwards its taps and buttons there, shows the model's state, runs the show's
// repeating timer and presents the add and edit popovers over its window.
//
// The root links it (app::linkScenePanel); it unlinks itself from the globe screen when it
// goes.
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <vector>

#include "app/presentation/PopoverHost.h"
#include "app/presentation/ViewController.h"
#include "app/root/ScenePanel.h"
#include "screens/BundleImages.h"
#include "screens/StringLookup.h"
#include "screens/scenes/AddSceneViewController.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/ScenePanelLayout.h"
#include "screens/scenes/ScenePanelModel.h"

class QBoxLayout;
class QScrollArea;
class QScrollBar;
class QToolButton;

namespace app {
class DeviceTraits;
}

namespace screens {

class ScrollIndicator;

class SceneItemView;

class SceneViewController : public app::ViewController,
                            public app::ScenePanel,
                            public AddSceneViewControllerDelegate,
                            private ScenePanelModel::Listener,
                            private ScenePanelModel::Timer {
    Q_OBJECT
public:
    struct Environment {
        StringLookup strings;
        ImageLookup images;
        // The show's interval; tests shorten it.
        double slideShowInterval = kSlideShowInterval;
        // The device and its orientation; without them the root's, or on its own a tablet's.
        const app::DeviceTraits* traits = nullptr;
    };

    explicit SceneViewController(Environment environment, QWidget* parent = nullptr);
    ~SceneViewController() override;

    // app::ScenePanel
    void setDelegate(app::SceneViewControllerDelegate* delegate) override { delegate_ = delegate; }
    void notifyUserInteraction() override;
    void setMapViewController(app::MapViewController* controller) override;
    void mapViewDidLoad() override;

    ScenePanelModel& model() { return model_; }

    // The buttons' actions.
    void btnCloseWasPressed();
    void bntEditWasPressed();
    void btnPlayShowWasPressed() { model_.btnPlayShowWasPressed(); }

    // The strip's items: one per scene, then the add item.
    int numberOfItems() const { return int(items_.size()); }
    SceneItemView* item(int index) const;
    // A tap on an item.
    void didSelectItemAtIndex(int index);

    QToolButton* closeButton() const { return btnClose_; }
    QToolButton* editButton() const { return btnEdit_; }
    QToolButton* playButton() const { return btnShowPlay_; }
    QWidget* playProgressView() const { return playProgressImageView_; }
    QScrollArea* containerView() const { return containerView_; }
    ScrollIndicator* scrollIndicator() const { return indicator_; }
    // The arrows at the strip's ends that show while scenes lie beyond them, and scroll there.
    QToolButton* moreBeforeButton() const { return moreBefore_; }
    QToolButton* moreAfterButton() const { return moreAfter_; }
    // Where the buttons, the strip and its items were put last.
    const ScenePanelFrames& framesShown() const { return frames_; }
    // The ring's turn so far, 0 to 1.
    double progressTurn() const;
    bool isSlideShowTimerActive() const { return scenePlayTimer_.isActive(); }
    // The popover shown now (add or edit), and its screens.
    app::PopoverHost* popover() const { return popover_; }
    AddSceneViewController* addSceneViewController() const { return addScene_; }
    EditScenesViewController* editingViewController() const { return editing_; }

    // AddSceneViewControllerDelegate
    void addSceneViewControllerDidCancel(AddSceneViewController& controller) override;
    void addSceneViewControllerDidSaveWithTitle(AddSceneViewController& controller,
                                                const QString& title) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // ScenePanelModel::Listener
    void sceneWithIndexWasSelected(int index) override;
    void scenesChanged() override;
    void stateChanged() override;
    void progressRestarted() override;
    // ScenePanelModel::Timer
    void start(double intervalSeconds) override;
    void stop() override;

    void adjustLayout();
    void refitStrip();
    QScrollBar* alongBar() const;
    void placeMoreArrows();
    void showMoreArrows();
    void reloadItems();
    void showState();
    void presentPopover(std::unique_ptr<app::ViewController> content);
    void dismissPopover();
    bool isLandscape() const;
    bool isTablet() const;

    Environment environment_;
    ScenePanelModel model_;
    app::SceneViewControllerDelegate* delegate_ = nullptr;
    QToolButton* btnClose_;
    QToolButton* btnEdit_;
    QToolButton* btnShowPlay_;
    QWidget* playProgressImageView_;
    QScrollArea* containerView_;
    QWidget* strip_;
    ScrollIndicator* indicator_ = nullptr;
    QToolButton* moreBefore_ = nullptr;
    QToolButton* moreAfter_ = nullptr;
    int moreArrowRoom_ = 0;    // along the strip at each end, while the scenes overflow it
    QWidget* fade_ = nullptr;  // over the strip's ends
    QBoxLayout* stripLayout_;
    ScenePanelFrames frames_;
    std::vector<SceneItemView*> items_;
    QTimer scenePlayTimer_;
    QVariantAnimation spin_;
    QPointer<app::PopoverHost> popover_;
    QPointer<AddSceneViewController> addScene_;
    QPointer<EditScenesViewController> editing_;
};

}  // namespace screens
