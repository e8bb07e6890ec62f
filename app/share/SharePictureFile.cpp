/*
 * Encodes the picture into memory and passes the finished PNG bytes to the atomic file writer, so
 * a null picture or a failed encoding returns an error before the target path is touched.
 */
#include "app/share/SharePictureFile.h"

#include <QBuffer>
#include <QImageWriter>

#include "platform/AtomicFile.h"
#include "platform/CocoaErrors.h"

namespace app {

platform::Status savePicturePng(const QImage& picture, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (picture.isNull() || !writer.write(picture))
        return platform::Error{
            platform::kCocoaErrorDomain, platform::kFileWriteUnknownError,
            "Could not encode the picture as PNG: " + writer.errorString().toStdString()};
    // The size goes with the bytes because PNG data can contain zero bytes.
    return platform::writeFileAtomically(path.toStdString(),
                                         std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace app
