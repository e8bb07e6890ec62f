#pragma once
// Scenes and scene lists as keyed archives. Archives are outside input (scene links, the
// stored list, playlist files): the reader takes only the scene classes and plain values,
// caps the size and the nesting, and refuses anything else with an error rather than give a
// scene it could not fully read.
#include <QByteArray>
#include <vector>

#include "app/scenes/PluviScene.h"
#include "platform/Result.h"

namespace app {

// One scene (a link) and a saved list (each scene carries a preview of a few kilobytes).
inline constexpr qsizetype kMaxSceneArchiveBytes = qsizetype(1) << 20;
inline constexpr qsizetype kMaxSceneListArchiveBytes = qsizetype(32) << 20;
// A list holds scenes, which hold dictionaries of numbers: four levels; a little slack.
inline constexpr int kMaxSceneArchiveDepth = 8;

// Makes the scene classes known to the keyed unarchiver; safe to call from any thread.
void registerSceneArchiveClasses();

platform::Result<QByteArray> archivedSceneData(const PluviScenePtr& scene);
platform::Result<PluviScenePtr> sceneFromArchivedData(const QByteArray& data);

platform::Result<QByteArray> archivedSceneListData(const std::vector<PluviScenePtr>& scenes);
platform::Result<std::vector<PluviScenePtr>> sceneListFromArchivedData(const QByteArray& data);

}  // namespace app
