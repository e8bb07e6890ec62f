#pragma once
// A file of scenes the scene manager can open from a stored address. Its contents are a scene
// list in the form the saved list takes (a keyed archive of scenes). Until it has been read
// the document is closed and its list is empty, and nothing should take that empty list for
// the user's scenes.
#include <QUrl>
#include <vector>

#include "app/scenes/PluviScene.h"
#include "platform/Result.h"

namespace app {

class HVUIPlaylistDocument {
public:
    enum class DocumentState { Closed, Normal };

    explicit HVUIPlaylistDocument(QUrl fileURL);
    ~HVUIPlaylistDocument();

    const QUrl& fileURL() const { return fileURL_; }
    DocumentState documentState() const { return state_; }

    // Reads the file; on failure the document stays closed with an empty list.
    platform::Status open();

    std::vector<PluviScenePtr>& scenes() { return scenes_; }
    const std::vector<PluviScenePtr>& scenes() const { return scenes_; }

private:
    QUrl fileURL_;
    DocumentState state_ = DocumentState::Closed;
    std::vector<PluviScenePtr> scenes_;
};

}  // namespace app
