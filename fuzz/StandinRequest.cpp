// Sends arbitrary requests to the stand-in service (in process, over a small data folder with a
// file beside it): nothing outside the folder may ever come back, and every answer is one the
// server means to give. Input: the decoded path, then after a newline the query as
// "name=value&..." pairs, then after a second newline the remote address, then after a third
// the method; a POST carries the query's pairs as its form, with the server's token when the
// method is followed by " token"; after a fourth newline the Host header, which reaches the
// documents only when it is a plain host.
#include <QCoreApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/NSDataExtension.h"
#include "tools/hvgwrite/HVGTile.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/Feeds.h"

namespace fs = std::filesystem;

namespace {

// The file beside the set; its newline cannot come from a request (paths and queries end at
// the newlines of the input), so an answer that holds it has read the file.
constexpr const char* kSecret = "SECRET\nOUTSIDE THE SET";

fs::path makeSet() {
    const fs::path dir =
        fs::temp_directory_path() / ("nubi_fuzz_standin_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path set = dir / "set";
    for (const char* sub :
         {"catalogue", "grib/t/850", "tiles/earth/level0/0000", "tiles/clouds/000/level0/0000",
          "storms", "search", "webcams/images/thumbnail"})
        fs::create_directories(set / sub);
    std::ofstream(dir / "secret.xml") << kSecret;
    std::ofstream(set / "catalogue/getParameters.xml")
        << "<MapMenu><Config backgroundBaseURL=\"${BASE}/tiles/earth\" ext=\"${BACKGROUND_EXT}\"/>"
           "</MapMenu>";
    std::ofstream(set / "catalogue/getGribParameters.xml") << "<GribMenu/>";
    std::ofstream(set / "grib/t/850/t_850_000.png") << "png";
    std::ofstream(set / "storms/tc.xml") << "<s advdate=\"${TIME+0}\" t=\"${TIME-99999}\"/>";
    QImage tile(16, 16, QImage::Format_RGBA8888);
    tile.fill(QColor(10, 20, 30, 40));
    const auto hvg = hvgwrite::HVGTileFromImage(tile);
    std::ofstream(set / "tiles/earth/level0/0000/tile_0000.hvg", std::ios::binary)
        .write(reinterpret_cast<const char*>(hvg.data()), std::streamsize(hvg.size()));
    tile.save(
        QString::fromStdString((set / "tiles/clouds/000/level0/0000/tile_0000.png").string()));
    const auto places = gzipDeflate(
        "# uid\tcity\tcountry\tcountry-name\tname\tinhabitants\tlatitude\tlongitude\ttimezone\n"
        "4900001\t1\t49\tGermany\tBerlin\t3426354\t52.52437\t13.41053\tEurope/Berlin\n"
        "4900003\t3\t49\tGermany\tM\xC3\xBCnchen\t1260391\t48.13743\t11.57549\tEurope/Berlin\n"
        "100001\t1\t1\tUnited States\tNew York City\t8008278\t40.71427\t-74.00597\t"
        "America/New_York\n");
    std::ofstream(set / "search/places.txt.gz", std::ios::binary)
        .write(places->constData(), places->size());
    std::ofstream(set / "webcams/webcams.tsv")
        << "# id\tlongitude\tlatitude\ttitle\n4294968296\t8.5\t47.4\tZ\xc3\xbcrich, CH\n"
           "18446744073709551615\t-179.99\t-89.5\tEdge\nnot a webcam\n";
    tile.save(QString::fromStdString((set / "webcams/images/thumbnail/sample_0.jpg").string()));
    // Two steps of the sample set's weather fields, for the weather feed of the places.
    const fs::path sample = fs::path(NUBI_SOURCE_DIR) / "tools/standin/sample";
    for (const char* field : {"t/2/t_2", "u/10/u_10", "v/10/v_10", "u/500/u_500", "msl/0/msl_0",
                              "preca/0/preca_0", "cloudsimc/0/cloudsimc_0"}) {
        for (const char* step : {"_000", "_003"}) {
            const std::string name = std::string("grib/") + field + step;
            for (const char* extension : {".png", ".jp2", ".hvg"}) {
                if (!fs::exists(sample / (name + extension))) continue;  // another form
                fs::create_directories((set / name).parent_path());
                fs::copy_file(sample / (name + extension), set / (name + extension));
            }
        }
    }
    fs::create_symlink(dir / "secret.xml", set / "storms/link.xml");
    fs::create_symlink(dir, set / "storms/up");
    return set;
}

standin::StandinServer* server = nullptr;
fs::path setFolder;

void removeSet() {
    std::error_code ignored;
    fs::remove_all(setFolder.parent_path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);  // image codecs
    setFolder = makeSet();
    std::atexit(removeSet);
    server =
        new standin::StandinServer(standin::DataSet(setFolder, QDateTime::currentDateTimeUtc()));
    standin::addAllFeeds(*server);
    server->setLog({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t a = input.find('\n');
    const size_t b = a == std::string::npos ? a : input.find('\n', a + 1);
    standin::IncomingRequest request;
    request.path = input.substr(0, a);
    const std::string query = a == std::string::npos ? "" : input.substr(a + 1, b - a - 1);
    const size_t c = b == std::string::npos ? b : input.find('\n', b + 1);
    request.remoteAddress = b == std::string::npos ? "127.0.0.1" : input.substr(b + 1, c - b - 1);
    const size_t e = c == std::string::npos ? c : input.find('\n', c + 1);
    const std::string method = c == std::string::npos ? "GET" : input.substr(c + 1, e - c - 1);
    request.host = e == std::string::npos ? "" : input.substr(e + 1);
    request.target = request.path + (query.empty() ? "" : "?" + query);
    for (size_t at = 0; at < query.size();) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        const size_t equals = pair.find('=');
        request.params.emplace(pair.substr(0, equals),
                               equals == std::string::npos ? "" : pair.substr(equals + 1));
        at = end + 1;
    }
    if (method.rfind("POST", 0) == 0) {
        request.method = "POST";
        if (method == "POST token") request.params.emplace("token", server->controlToken());
    } else if (!method.empty()) {
        request.method = method;
    }

    std::optional<standin::Fault> applied;
    const standin::StandinReply reply = server->answer(request, &applied);
    static const std::set<int> statuses = {200, 400, 403, 404, 405, 500};
    if (!statuses.count(reply.status)) std::abort();
    if (reply.body.find(kSecret) != std::string::npos) std::abort();
    // A host that is not a plain one never becomes an address in a document (unless the rest
    // of the request, which answers may echo, holds the same text).
    if (!request.host.empty() && !standin::isPlainHost(request.host) &&
        reply.body.find("http://" + request.host) != std::string::npos &&
        input.substr(0, e).find(request.host) == std::string::npos)
        std::abort();
    // Faults a request sets apply to later requests only; none may outlive this input (a slow
    // one would stall the next).
    server->faults().clear();
    return 0;
}
