// makefine DATA FOLDER [--jobs N]
//
// Makes the finer field files of the data folder DATA in FOLDER (FineFolder.h), N at a time
// (default: one per core it may run on), for the stand-in to serve. The build runs it over the
// sample set into fine/ beside the stand-in's executable. Files that do not decode are named
// on standard error and left out: the stand-in serves them as stored.
#include <sched.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/standin/FineFolder.h"

namespace {

int cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(CPU_COUNT(&set), 1);
}

int usage() {
    std::fprintf(stderr, "usage: makefine DATA FOLDER [--jobs N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // image codecs
    if (argc != 3 && argc != 5) return usage();
    int jobs = cores();
    if (argc == 5) {
        char* end = nullptr;
        const long n = std::strtol(argv[4], &end, 10);
        if (std::string(argv[3]) != "--jobs" || *end || n < 1 || n > 64) return usage();
        jobs = int(n);
    }
    const std::filesystem::path data = argv[1], folder = argv[2];
    if (!std::filesystem::is_directory(data / "grib")) {
        std::fprintf(stderr, "makefine: %s holds no grib folder\n", argv[1]);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const standin::FineFolderReport report = standin::makeFineFolder(data, folder, jobs);
    for (const auto& name : report.broken)
        std::fprintf(stderr, "makefine: %s does not decode; the stand-in serves it as stored\n",
                     name.c_str());
    for (const auto& name : report.failed)
        std::fprintf(stderr, "makefine: cannot write the finer file of %s in %s\n", name.c_str(),
                     argv[2]);
    std::printf("makefine: %zu finer files in %s (%zu removed, %d at a time, %.1f s)\n",
                report.made, argv[2], report.removed, jobs,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return report.failed.empty() ? 0 : 1;
}
