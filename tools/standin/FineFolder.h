#pragma once
// The finer field files (FineGrid.h) made once and kept in a folder, so that no stand-in makes
// them while it answers. The build makes the folder for the sample set (tools/standin/makefine,
// run by tools/standin/CMakeLists.txt into fine/ beside the stand-in's executable), and every
// stand-in started later serves from it.
//
// A kept file is named by what it was made from: a hash of the stored file's bytes and of the
// refinement its form takes, then the form's extension. So it stands for exactly those bytes
// whatever folder or name they are served under: a data folder holding a copy of a sample file
// is served from the kept set too, and a changed file is not (the stand-in then makes it).
//
// Files are written whole or not at all (platform::writeFileAtomically: a temporary file of
// its own renamed over the name): a stand-in never reads half a file, and makers running at
// once into one folder each end with complete files.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The kept finer file's name for the stored field file `name` of `product` with `bytes`;
// empty for a name of no field form (see refineFieldFile).
std::string fineFileName(std::string_view product, std::string_view name, std::string_view bytes);

struct FineFolderReport {
    size_t made = 0;                  // finer files written
    std::vector<std::string> broken;  // stored files that do not decode (served as stored)
    std::vector<std::string> failed;  // finer files that could not be written
    size_t removed = 0;               // kept files of no field file of the set any more
};

// The name of the folder's list of what it holds, written last: "<kept name> <stored file>"
// a line.
inline constexpr const char* kFineIndexName = "index";

// Makes the finer file of every field file of the data folder `data` (grib/<product>/<level>/
// <file>) in `folder`, `threads` at a time, then removes the kept files that stand for none
// of them and writes the index.
FineFolderReport makeFineFolder(const std::filesystem::path& data,
                                const std::filesystem::path& folder, int threads);

}  // namespace standin
