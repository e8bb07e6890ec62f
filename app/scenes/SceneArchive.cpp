/*
 * Turns one scene or a list of scenes into keyed-archive bytes and back. Both readers go through
 * one gate that checks the size, registers the classes and unarchives under a class list and a
 * depth limit; the reader then checks that the root has the shape it wants. Failures come back as
 * error results, and the writers refuse a null scene before anything is archived.
 */
#include "app/scenes/SceneArchive.h"

#include <mutex>
#include <set>

#include "app/scenes/PluviSceneExtended.h"
#include "platform/CocoaErrors.h"
#include "platform/KeyedArchive.h"

namespace app {

namespace {

const std::set<std::string>& sceneClasses() {
    static const std::set<std::string> classes{PluviScene::kClassName,
                                               PluviSceneExtended::kClassName};
    return classes;
}

platform::Error corrupt(const std::string& description) {
    return platform::keyedArchiveError(platform::kCoderReadCorruptError, description);
}

// The size is checked before any decoding, and the limit is inclusive: exactly `maxBytes` passes,
// one byte more fails.
platform::Result<QVariant> unarchivedRoot(const QByteArray& data, qsizetype maxBytes) {
    if (data.isEmpty()) return corrupt("The scene archive is empty");
    if (data.size() > maxBytes) return corrupt("The scene archive is too large");
    registerSceneArchiveClasses();
    return platform::KeyedUnarchiver::unarchivedObject(data, sceneClasses(), kMaxSceneArchiveDepth);
}

}  // namespace

void registerSceneArchiveClasses() {
    static std::once_flag once;
    // Concurrent first callers wait here until both classes are registered, so none goes on to
    // decode too early.
    std::call_once(once, [] {
        platform::registerCodable<PluviScene>(PluviScene::kClassName);
        platform::registerCodable<PluviSceneExtended>(PluviSceneExtended::kClassName);
    });
}

platform::Result<QByteArray> archivedSceneData(const PluviScenePtr& scene) {
    if (!scene) return platform::keyedArchiveError(platform::kCoderInvalidValueError, "No scene");
    return platform::KeyedArchiver::archivedDataWithRootObject(scene);
}

platform::Result<PluviScenePtr> sceneFromArchivedData(const QByteArray& data) {
    auto root = unarchivedRoot(data, kMaxSceneArchiveBytes);
    if (!root) return root.error();
    // Plain values pass the unarchiver too, so a root that is a number or a list has to be refused
    // here.
    if (auto scene = platform::codableCast<PluviScene>(*root)) return scene;
    return corrupt("The archive holds no scene");
}

platform::Result<QByteArray> archivedSceneListData(const std::vector<PluviScenePtr>& scenes) {
    QVariantList list;
    list.reserve(qsizetype(scenes.size()));
    for (const PluviScenePtr& scene : scenes) {
        if (!scene)
            return platform::keyedArchiveError(platform::kCoderInvalidValueError,
                                               "A scene list holds no scene");
        list.append(platform::codableVariant(scene));
    }
    return platform::KeyedArchiver::archivedDataWithRootObject(QVariant(list));
}

platform::Result<std::vector<PluviScenePtr>> sceneListFromArchivedData(const QByteArray& data) {
    auto root = unarchivedRoot(data, kMaxSceneListArchiveBytes);
    if (!root) return root.error();
    // An empty list passes and gives an empty vector; a lone scene as the root does not.
    if (root->typeId() != QMetaType::QVariantList)
        return corrupt("The archive holds no list of scenes");
    std::vector<PluviScenePtr> scenes;
    const QVariantList items = root->toList();
    scenes.reserve(size_t(items.size()));
    for (const QVariant& item : items) {
        auto scene = platform::codableCast<PluviScene>(item);
        // One foreign item fails the whole read, since a shortened list could later be saved over
        // the full one.
        if (!scene) return corrupt("The scene list holds something other than scenes");
        scenes.push_back(std::move(scene));
    }
    return scenes;
}

}  // namespace app
