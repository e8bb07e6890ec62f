#pragma once
// The set's sample webcams, webcams/webcams.tsv: id, longitude, latitude and title per line,
// tab-separated ("#" begins a comment; lines that do not read are left out). Shared by the
// webcam directory and the webcams' web pages.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin/DataSet.h"

namespace standin {

struct SampleWebCam {
    uint64_t id;
    double longitude, latitude;
    std::string title;
};

std::vector<SampleWebCam> readWebCams(const DataSet& data);

}  // namespace standin
