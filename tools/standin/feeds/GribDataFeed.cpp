// Gridded-data files: /grib/<product>/<dtg>/<level>/<file>, the expansion of the GRIB menu's
// pattern "/$dtg/$pressurelevel/$filename" after the product's base URL. The file is
// grib/<product>/<level>/<file> of the set; its name carries its step, and the time stamp
// must be that step's, as the production feed gives it. The fields are served on a finer
// grid than the set stores (FineGrid.h): from the kept files (FineFolder.h, the server's
// option "fine") when one stands for the stored file, else made here at its first request.
// The answer's header X-Standin-Fine says which: "kept", "made", or "stored" for a file that
// does not decode and is served as it is.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "tools/standin/FineFolder.h"
#include "tools/standin/FineGrid.h"
#include "tools/standin/feeds/Feeds.h"

namespace standin {

namespace {
constexpr const char* kFineHeader = "X-Standin-Fine";
}

void addGribDataFeed(StandinServer& server) {
    auto fine = std::make_shared<FineFieldCache>();
    server.routePrefix("/grib/", [&server, fine](const StandinRequest& request) {
        std::vector<std::string> parts;
        for (size_t at = 6; at <= request.path.size();) {
            const size_t end = std::min(request.path.find('/', at), request.path.size());
            parts.push_back(request.path.substr(at, end - at));
            at = end + 1;
        }
        if (parts.size() != 4) return StandinReply::notFound(request.path);
        const std::string &product = parts[0], &dtg = parts[1], &level = parts[2], &file = parts[3];
        const auto step = server.data().stepOfDtg(dtg);
        const auto fileStep = DataSet::stepHour(file);
        if (!step || !fileStep || *step != *fileStep) return StandinReply::notFound(request.path);
        const std::string relative = "grib/" + product + "/" + level + "/" + file;
        // Only the set's own files are made and kept: names that lead nowhere are not.
        const auto stored = server.data().read(relative);
        if (!stored) return StandinReply::notFound(request.path);
        StandinReply reply;
        reply.contentType = contentTypeFor(file);
        const std::string kept = fineFileName(product, file, *stored);
        const std::string folder = server.option("fine");
        if (!kept.empty() && !folder.empty()) {
            if (auto bytes = platform::readWholeFile(folder + "/" + kept)) {
                reply.body = std::move(*bytes);
                reply.headers.emplace_back(kFineHeader, "kept");
                return reply;
            }
        }
        // Made once per content: a changed file is made again.
        auto bytes = fine->get(kept.empty() ? relative : kept, [&]() -> std::optional<std::string> {
            auto made = refineFieldFile(product, file, *stored);
            if (made) {
                std::fprintf(stderr, "standin: %s is not among the kept finer files; made now\n",
                             relative.c_str());
                return made;
            }
            // The app is to meet a broken file of the set as it is.
            std::fprintf(stderr, "standin: %s does not decode; served as stored\n",
                         relative.c_str());
            return stored;
        });
        if (!bytes) return StandinReply::notFound(request.path);
        reply.headers.emplace_back(kFineHeader, *bytes == *stored ? "stored" : "made");
        reply.body = std::move(*bytes);
        return reply;
    });
}

}  // namespace standin
