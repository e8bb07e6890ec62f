#include "streaming/NGImageDescriptor.h"

#include <algorithm>
#include <sstream>

namespace streaming {

float readOpacity(std::atomic<float>& stored) {
    float v = stored.load();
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

void NGImageDescriptor::purgeImage() {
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
