// Picture feeds from the network: any bytes give a result without crashing; every picture
// that makes it into the list has a known kind, the country it was loaded for, and a file
// path inside the picture folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/ImageDescriptor.h"
#include "model/PictureParser.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        platform::paths::setCachesDirectory("/tmp/nubi-fuzz-picture-feed");
        return true;
    }();
    (void)ready;
    static platform::UserDefaults defaults("/nonexistent/nubi-fuzz/settings.plist");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    model::PictureParser parser(defaults);
    const auto result = parser.checkPicturesWithData(bytes, 49);
    if (result.imageList) {
        const std::string folder = model::ImageDescriptor::playerDirectory() + "/";
        for (const auto& image : result.imageList->images()) {
            const QString& kind = image->imgtype();
            if (kind != "radar" && kind != "progradar" && kind != "precradar" &&
                kind != "progprecradar" && kind != "satellit")
                std::abort();
            if (image->loadedWith() != 49) std::abort();
            const auto path = image->filePath();
            if (!path || path->rfind(folder, 0) != 0 || path->find("/../") != std::string::npos)
                std::abort();
            (void)image->description();
            (void)image->URLForNetDownload();
        }
        (void)result.imageList->description();
    }
    // The time-stamp reader on its own, for texts of a time stamp's length.
    if (size < 64) {
        const auto date = model::ImageDescriptor::safeParseFullTimestamp(
            QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        if (date && !date->isValid()) std::abort();
    }
    return 0;
}
