/*
 * Keeps a load's picture and bytes behind one mutex, while the status flags and the opacity are
 * atomics used without it. Getters return a QImage or a shared pointer, both cheap to copy, so the
 * lock is held only for the hand-over.
 */
#include "streaming/NGImageDescriptor.h"

#include <algorithm>
#include <sstream>

namespace streaming {

float readOpacity(std::atomic<float>& stored) {
    float v = stored.load();
    // A stored 0.05 becomes 1.0 for good, while 0.1f, just above 0.1 as a double, is kept. The cap
    // below changes only the value returned.
    if (double(v) < 0.1) {
        v = 1.0f;
        stored.store(v);
    }
    return std::min(v, 1.0f);
}

void NGImageDescriptor::setDownloadFailedCount(std::int32_t count) {
    downloadFailedCount_ = count;
    isLoading_ = false;
    needDownload_ = true;
}

float NGImageDescriptor::opacity() { return readOpacity(opacity_); }

QImage NGImageDescriptor::image() const {
    std::lock_guard lock(resultMutex_);
    return image_;
}

void NGImageDescriptor::setImage(QImage v) {
    std::lock_guard lock(resultMutex_);
    image_ = std::move(v);
}

std::shared_ptr<const std::vector<std::uint8_t>> NGImageDescriptor::imageData() const {
    std::lock_guard lock(resultMutex_);
    return imageData_;
}

void NGImageDescriptor::setImageData(std::shared_ptr<const std::vector<std::uint8_t>> v) {
    std::lock_guard lock(resultMutex_);
    imageData_ = std::move(v);
}

void NGImageDescriptor::setImageData(std::vector<std::uint8_t> v) {
    // The other overload takes the mutex, which is not recursive, so it must not be held here.
    setImageData(std::make_shared<const std::vector<std::uint8_t>>(std::move(v)));
}

void NGImageDescriptor::setResult(QImage image,
                                  std::shared_ptr<const std::vector<std::uint8_t>> data) {
    std::lock_guard lock(resultMutex_);
    imageData_ = std::move(data);
    image_ = std::move(image);
}

bool NGImageDescriptor::hasResult() const {
    std::lock_guard lock(resultMutex_);
    return !image_.isNull() || imageData_ != nullptr;
}

// Without a picture the flags stay as they are, so a first download keeps its loading state. The
// bytes remain, and hasResult() stays true while they do.
void NGImageDescriptor::purgeImage() {
    std::lock_guard lock(resultMutex_);
    if (!image_.isNull()) {
        needDownload_ = false;
        isLoading_ = false;
    }
    image_ = QImage();
}

std::string NGImageDescriptor::description() const {
    std::ostringstream s;
    s << "<NGImageDescriptor name=" << name_ << " row=" << row_ << " col=" << col_
      << " zoomLevel=" << zoomLevel_ << " filename=" << filename_
      << " pressureLevel=" << pressureLevel_ << ">";
    return s.str();
}

}  // namespace streaming
