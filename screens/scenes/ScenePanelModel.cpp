/*
 * Holds the strip's selection, the last scene shown and the slide show's running flag, and edits
 * the map's own scene list in place. Deleting, moving and renaming change the list, save it and
 * then call the listener, which reads everything back. Adding and refreshing go through the map's
 * capture and finish in a callback that can outlast the model, hence the shared alive_ flag. No
 * copy of the list is kept, so an index is checked against the current count when it is used.
 */
#include "screens/scenes/ScenePanelModel.h"

#include <algorithm>
#include <cstdio>

#include "app/globe/MapViewController.h"
#include "app/scenes/PluviSceneManager.h"
#include "platform/Localization.h"

namespace screens {

ScenePanelModel::ScenePanelModel(Timer& timer, Listener& listener, StringLookup strings)
    : timer_(timer), listener_(listener), strings_(std::move(strings)) {}

ScenePanelModel::~ScenePanelModel() {
    *alive_ = false;
    // Stopped directly, not through stopShow(), so that the listener gets no call from a
    // destructor.
    if (playing_) timer_.stop();
}

void ScenePanelModel::setMapViewController(app::MapViewController* map) {
    map_ = map;
    listener_.scenesChanged();
}

app::PluviSceneManager* ScenePanelModel::manager() const {
    // Looked up on each call, so another map takes effect at once; without a map the list counts
    // as empty.
    return map_ ? map_->sceneMgr().get() : nullptr;
}

int ScenePanelModel::sceneCount() const {
    const app::PluviSceneManager* scenes = manager();
    return scenes ? int(scenes->scenes().size()) : 0;
}

app::PluviScenePtr ScenePanelModel::scene(int index) const {
    // The count is 0 without a manager, so this check also guards the dereference below.
    if (index < 0 || index >= sceneCount()) return nullptr;
    return manager()->scenes()[size_t(index)];
}

int ScenePanelModel::indexOfScene(const app::PluviScenePtr& scene) const {
    const app::PluviSceneManager* scenes = manager();
    if (!scenes || !scene) return -1;
    const auto& list = scenes->scenes();
    const auto at = std::find(list.begin(), list.end(), scene);
    return at == list.end() ? -1 : int(at - list.begin());
}

void ScenePanelModel::save() {
    // A failed save is only reported: the edit stays in the list in memory.
    if (app::PluviSceneManager* scenes = manager(); scenes && !scenes->save().ok())
        std::fprintf(stderr, "nubiglobe: the scenes could not be saved\n");
}

void ScenePanelModel::setSelected(std::optional<int> index) {
    if (selected_ == index) return;
    selected_ = index;
    listener_.stateChanged();
}

void ScenePanelModel::stopShow() {
    if (!playing_) return;
    // Cleared before the calls out, so a stop arriving from within them returns at once.
    playing_ = false;
    timer_.stop();
    listener_.stateChanged();
}

// MARK: taps

void ScenePanelModel::didSelectItem(int index) {
    if (index < 0 || index >= sceneCount()) return;
    // The show goes on from here: after a tap on scene 2 its next step is scene 3.
    currentScenePlayed_ = unsigned(index);
    setSelected(index);
    listener_.sceneWithIndexWasSelected(index);
    stopShow();
}

void ScenePanelModel::didDeselectItem(int index) {
    if (selected_ == index) setSelected(std::nullopt);
}

QString ScenePanelModel::didSelectAddItem() {
    stopShow();
    return proposedSceneName();
}

QString ScenePanelModel::proposedSceneName() const {
    const QString format = strings_ ? strings_(QString::fromLatin1(kNewSceneNameKey))
                                    : QString::fromLatin1(kNewSceneNameKey);
    return platform::Localization::format(format, {sceneCount() + 1});
}

// MARK: slide show

void ScenePanelModel::btnPlayShowWasPressed() {
    if (sceneCount() == 0) return;
    if (playing_) {
        stopShow();
        return;
    }
    playing_ = true;
    listener_.stateChanged();
    // The first scene shows at once, not after an interval. The listener may stop the show during
    // this step, so the flag is read again before the timer starts.
    playNextScene();
    if (playing_) timer_.start(kSlideShowInterval);
}

void ScenePanelModel::playNextScene() {
    const int count = sceneCount();
    if (count == 0) {
        stopShow();
        return;
    }
    // On the unsigned value: the all-ones start goes to 0.
    currentScenePlayed_ = (currentScenePlayed_ + 1u) % unsigned(count);
    // With five scenes, scene 4 is followed by (4 + 1) % 5 = 0, so the show loops. The remainder
    // also stays in range when the list has shrunk: 7 shown last and three scenes left gives 8 % 3
    // = 2.
    const int index = int(currentScenePlayed_);
    listener_.sceneWithIndexWasSelected(index);
    setSelected(index);
    listener_.progressRestarted();
}

void ScenePanelModel::notifyUserInteraction() {
    stopShow();
    setSelected(std::nullopt);
}

void ScenePanelModel::editingWillBegin() { stopShow(); }

// MARK: edits

void ScenePanelModel::addSceneWithTitle(const QString& title) {
    if (!map_) return;
    std::weak_ptr<bool> alive = alive_;
    // The capture appends the scene and saves the list; the strip then shows it last.
    map_->captureSceneWithTitle(title, [this, alive](const QImage&) {
        if (const std::shared_ptr<bool> living = alive.lock(); living && *living)
            listener_.scenesChanged();
    });
}

void ScenePanelModel::deleteRow(int row) {
    app::PluviSceneManager* scenes = manager();
    if (!scenes || row < 0 || row >= sceneCount()) return;
    scenes->scenes().erase(scenes->scenes().begin() + row);
    save();
    // The selection is corrected before the listener reads it: with 4 selected, deleting row 2
    // makes it 3, and deleting row 4 clears it.
    if (selected_ == row)
        selected_.reset();
    else if (selected_ && *selected_ > row)
        selected_ = *selected_ - 1;
    listener_.scenesChanged();
    listener_.stateChanged();
}

void ScenePanelModel::moveRow(int from, int to) {
    app::PluviSceneManager* scenes = manager();
    if (!scenes || from < 0 || from >= sceneCount() || to < 0) return;
    std::vector<app::PluviScenePtr>& list = scenes->scenes();
    app::PluviScenePtr moved = list[size_t(from)];
    list.erase(list.begin() + from);
    // `to` counts places after the removal, and one past the end means last. In A B C D, moving 0
    // to 2 gives B C A D.
    const int at = std::min(to, int(list.size()));
    list.insert(list.begin() + at, std::move(moved));
    save();
    // The selection stays with its scene.
    if (selected_ == from) {
        selected_ = at;
    } else if (selected_) {
        // Follows the removal, then the insertion. In that example C goes from 2 to 1 and stays
        // there, while D goes from 3 to 2 and back to 3.
        int s = *selected_;
        if (s > from) --s;
        if (s >= at) ++s;
        selected_ = s;
    }
    listener_.scenesChanged();
    listener_.stateChanged();
}

void ScenePanelModel::renameRow(int row, const QString& title) { renameScene(scene(row), title); }

void ScenePanelModel::renameScene(const app::PluviScenePtr& target, const QString& title) {
    // Also covers a null target, which is what renameRow() passes for a row out of range.
    if (indexOfScene(target) < 0) return;
    target->setTitle(title);
    save();
    listener_.scenesChanged();
}

void ScenePanelModel::refreshRow(int row) {
    const app::PluviScenePtr target = scene(row);
    if (!target) return;
    std::weak_ptr<bool> alive = alive_;
    map_->captureSceneWithTitle(
        QString::fromLatin1(kRefreshSceneTitle),
        [this, alive, weakTarget = std::weak_ptr<app::PluviScene>(target)](const QImage&) {
            const std::shared_ptr<bool> living = alive.lock();
            app::PluviSceneManager* scenes = living && *living ? manager() : nullptr;
            if (!scenes || scenes->scenes().empty()) return;
            std::vector<app::PluviScenePtr>& list = scenes->scenes();
            // The capture was appended last; it goes whatever became of the scene meanwhile.
            const app::PluviScenePtr capture = list.back();
            // Without the marker title the last entry is not the temporary capture, and removing
            // it would lose a real scene.
            if (capture->title() != QString::fromLatin1(kRefreshSceneTitle)) return;
            list.pop_back();
            // The scene itself, wherever the table moved it; nothing when it was deleted.
            const app::PluviScenePtr refreshed = weakTarget.lock();
            if (refreshed && std::find(list.begin(), list.end(), refreshed) != list.end()) {
                refreshed->setImage(capture->image());
                refreshed->setViewRect(capture->viewRect());
                refreshed->setDataType(capture->dataType());
            }
            // Needed even when the scene was deleted, so that the saved list loses the temporary
            // capture too.
            save();
            listener_.scenesChanged();
        });
}

}  // namespace screens
