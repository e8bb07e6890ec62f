#pragma once
// Saves a shared picture as a PNG file: encoded in memory first, then written beside the target
// and renamed over it, so a failure leaves neither a partial file nor a stray temporary.
#include <QImage>
#include <QString>

#include "platform/Result.h"

namespace app {

platform::Status savePicturePng(const QImage& picture, const QString& path);

}  // namespace app
