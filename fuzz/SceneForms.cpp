// Scenes from untrusted text and bytes (push payloads carry JSON, scene links and playlists
// carry keyed archives). The first byte picks the reader: 0 scene JSON, 1 extended scene JSON,
// 2 one archived scene, 3 an archived list. Whatever reads must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/scenes/PluviScene.h"
#include "app/scenes/PluviSceneExtended.h"
#include "app/scenes/SceneArchive.h"

namespace {

using app::PluviScene;
using app::PluviSceneExtended;
using app::PluviScenePtr;

void check(bool condition) {
    if (!condition) std::abort();
}

// The same scene after a trip through the archive (dates to the millisecond, or nearly so
// far from now, where the archive's seconds lose precision).
bool sameScene(const PluviScene& a, const PluviScene& b) {
    if (a.className() != b.className() || a.title() != b.title() || a.dataType() != b.dataType() ||
        !(a.viewRect() == b.viewRect()))
        return false;
    auto ea = dynamic_cast<const PluviSceneExtended*>(&a);
    auto eb = dynamic_cast<const PluviSceneExtended*>(&b);
    if (!ea) return true;
    if (ea->playing() != eb->playing() || !(ea->pickerPosition() == eb->pickerPosition()) ||
        ea->altitude() != eb->altitude() || ea->dtg().isValid() != eb->dtg().isValid())
        return false;
    if (!ea->dtg().isValid()) return true;
    // Seconds in a double keep milliseconds exact only within some 10^15 ms of the epochs.
    const qint64 ms = std::llabs(ea->dtg().toMSecsSinceEpoch());
    return std::llabs(ea->dtg().msecsTo(eb->dtg())) <= 1 + ms / 10000000000000LL;
}

void archiveRoundTrip(const PluviScenePtr& scene) {
    auto data = app::archivedSceneData(scene);
    if (!data) return;  // a preview too large for a scene link, say
    auto back = app::sceneFromArchivedData(*data);
    if (data->size() <= app::kMaxSceneArchiveBytes) check(back && sameScene(**back, *scene));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 4) {
        case 0: {
            auto scene = PluviScene::initWithJSON(QString::fromUtf8(bytes));
            check(scene != nullptr);
            auto back = PluviScene::initWithJSON(scene->toJson());
            check(back->isEqual(scene.get()) && back->hash() == scene->hash());
            archiveRoundTrip(scene);
            break;
        }
        case 1: {
            auto scene = PluviSceneExtended::initWithJSON(QString::fromUtf8(bytes));
            if (!scene) break;
            auto back = PluviSceneExtended::initWithJSON(scene->toJson());
            check(back != nullptr && back->title() == scene->title() &&
                  back->dataType() == scene->dataType() && back->viewRect() == scene->viewRect());
            archiveRoundTrip(scene);
            break;
        }
        case 2: {
            auto scene = app::sceneFromArchivedData(bytes);
            if (scene) archiveRoundTrip(*scene);
            break;
        }
        case 3: {
            auto list = app::sceneListFromArchivedData(bytes);
            if (!list) break;
            auto written = app::archivedSceneListData(*list);
            check(written.ok());
            auto back = app::sceneListFromArchivedData(*written);
            if (written->size() > app::kMaxSceneListArchiveBytes) break;
            check(back && back->size() == list->size());
            for (size_t i = 0; i < list->size(); ++i) check(sameScene(*(*back)[i], *(*list)[i]));
            break;
        }
    }
    return 0;
}
