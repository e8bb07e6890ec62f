#include "tools/standin/feeds/SampleWebCams.h"

#include <charconv>
#include <sstream>

namespace standin {

std::vector<SampleWebCam> readWebCams(const DataSet& data) {
    std::vector<SampleWebCam> out;
    const auto text = data.read("webcams/webcams.tsv");
    if (!text) return out;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string id, lng, lat, title;
        if (!std::getline(fields, id, '\t') || !std::getline(fields, lng, '\t') ||
            !std::getline(fields, lat, '\t') || !std::getline(fields, title))
            continue;
        SampleWebCam w{};
        if (std::from_chars(id.data(), id.data() + id.size(), w.id).ec != std::errc()) continue;
        try {
            w.longitude = std::stod(lng);
            w.latitude = std::stod(lat);
        } catch (...) {
            continue;
        }
        w.title = title;
        out.push_back(std::move(w));
    }
    return out;
}

}  // namespace standin
