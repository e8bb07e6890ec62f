// hvgwrite OUT TYPE:ID=FILE[,FILE...] ...
// Writes an HVG container with one entry per argument: its content type, its id and its
// blobs read from the files in order. An entry with no files is written as TYPE:ID=.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/hvgwrite/HVGWriter.h"

namespace {

bool readFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// On failure the entry may be left partly filled; main then exits without using it.
bool parseEntry(const std::string& arg, hvgwrite::HVGWriterEntry* entry) {
    const auto colon = arg.find(':');
    const auto equals = arg.find('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) return false;
    char* end = nullptr;
    entry->contentType = int32_t(std::strtol(arg.c_str(), &end, 10));
    // The number has to end exactly at the colon, so "1x:2=a" is refused.
    if (end != arg.c_str() + colon) return false;
    entry->entryId = int32_t(std::strtol(arg.c_str() + colon + 1, &end, 10));
    if (end != arg.c_str() + equals) return false;
    // Only commas split the list, so a path may hold ':' or '='. With nothing after '=', the loop
    // never runs and the entry keeps zero blobs; "a,,b" gives two.
    std::stringstream files(arg.substr(equals + 1));
    for (std::string path; std::getline(files, path, ',');) {
        if (path.empty()) continue;
        entry->blobs.emplace_back();
        if (!readFile(path, &entry->blobs.back())) {
            std::fprintf(stderr, "hvgwrite: cannot read %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hvgwrite OUT TYPE:ID=FILE[,FILE...] ...\n");
        return 2;
    }
    // The check above keeps argc - 2 from going negative; OUT alone gives a container of just the
    // 8-byte header.
    std::vector<hvgwrite::HVGWriterEntry> entries(argc - 2);
    for (int i = 2; i < argc; ++i) {
        if (!parseEntry(argv[i], &entries[i - 2])) {
            std::fprintf(stderr, "hvgwrite: bad entry '%s' (want TYPE:ID=FILE[,FILE...])\n",
                         argv[i]);
            return 2;
        }
    }
    const auto bytes = hvgwrite::HVGWrite(entries);
    // Even without entries a container has its header, so empty bytes can only mean the 32-bit
    // size limit was passed.
    if (bytes.empty()) {
        std::fprintf(stderr, "hvgwrite: container too large\n");
        return 1;
    }
    // Opening truncates OUT, so this waits until every argument has parsed and the container is
    // built.
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream in a failed state, and flushing brings out errors
    // on still buffered bytes, so one test covers all three.
    if (!out.flush()) {
        std::fprintf(stderr, "hvgwrite: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
