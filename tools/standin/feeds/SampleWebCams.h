#pragma once
// The set's sample webcams, webcams/webcams.tsv: id, longitude, latitude and title per line,
// tab-separated ("#" begins a comment; lines that do not read are left out). Shared by the
// webcam directory and the webcams' web pages.
//
// Or, with the server's option "many-webcams" (standin --many-webcams N), a directory of N
// webcams made from the set's place list, for trying the app against a directory that answers
// far more than it was asked: a webcam at each place, most inhabitants first, then a second
// one a tenth of a degree east of each, a third north, and so on round each place; ids 1 to N,
// places to a tenth of a degree, titles "Webcam N, <place>".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin/DataSet.h"
#include "tools/standin/StandinServer.h"

namespace standin {

struct SampleWebCam {
    uint64_t id;
    double longitude, latitude;
    std::string title;
};

std::vector<SampleWebCam> readWebCams(const DataSet& data);
// N webcams round the places of the set's list (none without one).
std::vector<SampleWebCam> manyWebCams(const DataSet& data, size_t count);
// The server's option "many-webcams": the number of made webcams, 0 without it.
size_t manyWebCamsCount(const StandinServer& server);
// The webcams the directory lists: the made ones with the option, else the set's.
std::vector<SampleWebCam> directoryWebCams(const StandinServer& server);

}  // namespace standin
