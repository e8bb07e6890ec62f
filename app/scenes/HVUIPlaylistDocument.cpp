/*
 * Reads a local file of archived scenes into memory in one step: open, check the size, decode,
 * then publish. The list and the state change after decoding has succeeded, so a first read that
 * fails leaves the document Closed and empty.
 */
#include "app/scenes/HVUIPlaylistDocument.h"

#include <QFile>

#include "app/scenes/SceneArchive.h"
#include "platform/CocoaErrors.h"

namespace app {

HVUIPlaylistDocument::HVUIPlaylistDocument(QUrl fileURL) : fileURL_(std::move(fileURL)) {}
HVUIPlaylistDocument::~HVUIPlaylistDocument() = default;

platform::Status HVUIPlaylistDocument::open() {
    QFile file(fileURL_.toLocalFile());
    if (!fileURL_.isLocalFile() || !file.open(QIODevice::ReadOnly))
        return platform::Error{
            platform::kCocoaErrorDomain, platform::kFileReadNoSuchFileError,
            "The playlist " + fileURL_.toString().toStdString() + " cannot be opened"};
    // Checked before readAll, so an oversized file is refused without being loaded.
    if (file.size() > kMaxSceneListArchiveBytes)
        return platform::Error{
            platform::kCocoaErrorDomain, platform::kFileReadTooLargeError,
            "The playlist " + fileURL_.toString().toStdString() + " is too large"};
    auto scenes = sceneListFromArchivedData(file.readAll());
    if (!scenes) return scenes.error();
    scenes_ = std::move(*scenes);
    state_ = DocumentState::Normal;
    return {};
}

}  // namespace app
