/*
 * Supplies the webcams that the directory lists, either parsed from the set's own file or
 * generated around the places of its list. directoryWebCams chooses between the two by the number
 * in the server's option. A missing source gives an empty list rather than an error.
 */
#include "tools/standin/feeds/SampleWebCams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "tools/standin/feeds/PlaceList.h"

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
        // The title is read up to the end of the line, so it may itself contain tabs. A line with
        // fewer than four fields, or with nothing after the third tab, is skipped.
        if (!std::getline(fields, id, '\t') || !std::getline(fields, lng, '\t') ||
            !std::getline(fields, lat, '\t') || !std::getline(fields, title))
            continue;
        SampleWebCam w{};
        if (std::from_chars(id.data(), id.data() + id.size(), w.id).ec != std::errc()) continue;
        // std::stod throws on text that is no number or is out of range; catching it here drops
        // that line alone.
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

std::vector<SampleWebCam> manyWebCams(const DataSet& data, size_t count) {
    std::vector<SampleWebCam> out;
    const auto list = PlaceList::load(data);
    // Without places no round would add a webcam, and the loop below would never reach the count.
    if (!list || list->places.empty()) return out;
    // Round each place: on it, then east, north, west, south and the corners a tenth of a
    // degree away, then two tenths, and so on.
    const auto offset = [](size_t round) {
        static const int steps[8][2] = {{1, 0}, {0, 1},  {-1, 0},  {0, -1},
                                        {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        if (round == 0) return std::pair<double, double>(0, 0);
        // Eight rounds make a ring: round 10 has ring 0.2 and step 1, so 0.2 degrees north.
        const double ring = 0.1 * double((round - 1) / 8 + 1);
        const int* step = steps[(round - 1) % 8];
        return std::pair<double, double>(ring * step[0], ring * step[1]);
    };
    const auto tenth = [](double v) { return std::round(v * 10.0) / 10.0; };
    out.reserve(count);
    for (size_t round = 0; out.size() < count; ++round) {
        const auto [dx, dy] = offset(round);
        for (const size_t i : list->byInhabitants) {
            // The last round may stop partway: 3 places and a count of 7 give two full rounds and
            // one webcam.
            if (out.size() >= count) break;
            const PlaceList::Place& p = list->places[i];
            SampleWebCam w{};
            w.id = out.size() + 1;
            w.longitude = tenth(p.longitude + dx);
            if (w.longitude > 180.0) w.longitude -= 360.0;
            w.latitude = std::clamp(tenth(p.latitude + dy), -90.0, 90.0);
            w.title = "Webcam " + std::to_string(w.id) + ", " + p.name;
            out.push_back(std::move(w));
        }
    }
    return out;
}

size_t manyWebCamsCount(const StandinServer& server) {
    return wholeNumber<size_t>(server.option("many-webcams")).value_or(0);
}

std::vector<SampleWebCam> directoryWebCams(const StandinServer& server) {
    const size_t many = manyWebCamsCount(server);
    return many > 0 ? manyWebCams(server.data(), many) : readWebCams(server.data());
}

}  // namespace standin
