#pragma once
// The rules of the scene panel: the selection in the strip, the slide show and the edits of
// the saved scenes (add, delete, move, rename, refresh). The scenes are the globe screen's
// scene manager's list, read and edited in place; every edit is saved at once, so a crash
// loses none. The panel's widget forwards its taps and buttons here and shows what the model
// tells its listener; the slide show's repeating timer is handed in (a QTimer in the app, a
// fake in tests). Main thread only.
#include <QString>
#include <climits>
#include <optional>

#include "app/scenes/PluviScene.h"
#include "screens/StringLookup.h"

namespace app {
class MapViewController;
class PluviSceneManager;
}  // namespace app

namespace screens {

// The slide show's interval in seconds: one turn of the progress ring per scene.
inline constexpr double kSlideShowInterval = 10.0;
// The title of the capture a refresh takes its picture, view and layers from.
inline constexpr char kRefreshSceneTitle[] = "refresh_scene";
// The localisation key of a new scene's proposed name, filled with its number.
inline constexpr char kNewSceneNameKey[] = "View #%d";

class ScenePanelModel {
public:
    // A repeating timer that calls `playNextScene` while started.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void start(double intervalSeconds) = 0;
        virtual void stop() = 0;
    };

    // What the panel shows.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The globe should show scene `index` (a tap or a step of the show).
        virtual void sceneWithIndexWasSelected(int index) = 0;
        // The list of scenes changed: the items and the table are read again.
        virtual void scenesChanged() {}
        // The selection, the play button or the ring changed.
        virtual void stateChanged() {}
        // A step of the show: the progress ring starts a new turn.
        virtual void progressRestarted() {}
    };

    ScenePanelModel(Timer& timer, Listener& listener, StringLookup strings);
    ~ScenePanelModel();
    ScenePanelModel(const ScenePanelModel&) = delete;
    ScenePanelModel& operator=(const ScenePanelModel&) = delete;

    // The globe screen whose scenes the panel shows (null: none); it outlives the model.
    void setMapViewController(app::MapViewController* map);
    app::MapViewController* mapViewController() const { return map_; }

    int sceneCount() const;
    app::PluviScenePtr scene(int index) const;
    // Where `scene` stands in the list now; -1 when it is not there (deleted).
    int indexOfScene(const app::PluviScenePtr& scene) const;

    // The strip's selected scene item.
    std::optional<int> selectedIndex() const { return selected_; }
    // The scene shown last by a tap or the show; all ones until then, so that the show's
    // first step goes to scene 0.
    unsigned currentScenePlayed() const { return currentScenePlayed_; }
    // The show runs: the play button is selected, the timer runs and the ring shows.
    bool isPlaying() const { return playing_; }
    // The edit and play buttons work only with scenes.
    bool areButtonsEnabled() const { return sceneCount() > 0; }

    // A tap on a scene item: the globe shows it; a running show stops.
    void didSelectItem(int index);
    void didDeselectItem(int index);
    // A tap on the add item: a running show stops; answers the proposed name of the new scene.
    QString didSelectAddItem();
    // The play button: starts the show at the scene after the last one shown, or stops it.
    void btnPlayShowWasPressed();
    // A step of the show.
    void playNextScene();
    // The user touched the globe or changed a layer: the show stops and the selection goes.
    void notifyUserInteraction();
    // The edit table opens: the show stops.
    void editingWillBegin();

    // The name proposed for a new scene: "View #%d" with the number after the last scene.
    QString proposedSceneName() const;
    // Adds a scene of the current view under `title` (from the next drawn frame).
    void addSceneWithTitle(const QString& title);
    // The table's edits; rows at or beyond the number of scenes are ignored.
    void deleteRow(int row);
    void moveRow(int from, int to);
    void renameRow(int row, const QString& title);
    // Renames the scene itself, wherever it stands; nothing when it is gone.
    void renameScene(const app::PluviScenePtr& scene, const QString& title);
    // Gives the scene of `row` the current view, layers and picture (from the next drawn
    // frame), keeping its title and place in the list.
    void refreshRow(int row);

private:
    app::PluviSceneManager* manager() const;
    void save();
    void stopShow();
    void setSelected(std::optional<int> index);

    Timer& timer_;
    Listener& listener_;
    StringLookup strings_;
    app::MapViewController* map_ = nullptr;
    std::optional<int> selected_;
    unsigned currentScenePlayed_ = UINT_MAX;
    bool playing_ = false;
    // Answers whether the model still lives when a capture completes.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace screens
