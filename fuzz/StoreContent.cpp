// Judges arbitrary downloaded bytes as the tile and data-file store does before it stores them:
// for every kind of request, whether the bytes (and the picture decoded from them) are the file
// that request asks for. The first byte picks the request: a data file or a tile, with or
// without a time step.
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "streaming/HVGReader.h"
#include "streaming/MapService.h"
#include "streaming/NGImageDescriptor.h"
#include "streaming/StreamedImage.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);  // image codecs, kept for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const QImage image = streaming::decodeStreamedImage(bytes.data(), bytes.size());
    using Content = streaming::NGImageDescriptor::Content;
    streaming::NGImageDescriptor d;
    if (data[0] & 1) d.setFilename("file");
    if (data[0] & 2) d.setDtg(QDateTime::fromSecsSinceEpoch(1375963200));
    for (const Content content : {Content::Any, Content::Image, Content::BackgroundTile,
                                  Content::PrecipitationContainer, Content::CloudSimContainer}) {
        d.setContent(content);
        const bool accepted = streaming::MapService::isAcceptableContent(d, image, bytes);
        // What is accepted is a picture or a container the reader can walk whole.
        if (accepted && image.isNull() && !validateHVG(bytes.data(), bytes.size())) std::abort();
        if (accepted && content == Content::Image && image.isNull()) std::abort();
    }
    return 0;
}
