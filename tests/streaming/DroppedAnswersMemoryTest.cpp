// Memory after bad answers: field files whose answer never ends (dropped at their size cap) and
// catalogue feeds nested 200,000 deep (refused), fetched through the catalogue service and the
// feed parsers against the stand-in, must leave the process no larger than the same work on
// good answers: its peak within 60 MB, its resident size afterwards within 30 MB.
//
// A process keeps its high-water mark, and what one test frees stays in the allocator for the
// next: each run is a fresh process, this program started again in the probe's role.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "streaming/MapMenuFeedParser.h"
#include "streaming/MapService.h"
#include "streaming/NGImageDescriptor.h"
#include "streaming/ProductionFeedParser.h"
#include "tests/support/QtApp.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/StandinProcess.h"

namespace {

using namespace streaming;
namespace fs = std::filesystem;

// The probe's role and its run: "clean" or "faulty".
constexpr const char* kProbeVariable = "NUBI_MEMORY_PROBE";
constexpr const char* kServerVariable = "NUBI_MEMORY_PROBE_SERVER";
constexpr const char* kTokenVariable = "NUBI_MEMORY_PROBE_TOKEN";
constexpr const char* kProbeLine = "memory probe:";
constexpr long kPeakSlackKB = 60 << 10;
constexpr long kResidentSlackKB = 30 << 10;
// Field products the streaming asks for, each at its first level (three time steps each).
const char* const kFieldProducts[] = {"t", "u", "v", "msl"};
// Feeds that arrive together, as the production, menu and storm queues let them.
constexpr int kFeedsAtOnce = 5;

struct Workload {
    int fieldRounds = 0;  // every field file downloaded once a round, two at a time
    int feedRounds = 0;   // kFeedsAtOnce feeds fetched and parsed at once, a round
    // Stand-in faults of the faulty run: prefix, kind.
    std::vector<std::pair<std::string, std::string>> faults;
};

// The process's high-water mark and resident size, in kB.
struct Memory {
    long peak = -1;
    long resident = -1;
};

Memory processMemory() {
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value) m.peak = value;
        if (key == "VmRSS:" && status >> value) m.resident = value;
    }
    return m;
}

struct ProbeDelegate : MapServiceDelegate {
    std::string server;
    std::atomic<int> loaded{0};
    std::atomic<int> failed{0};
    std::mutex filesMutex;
    std::vector<std::pair<std::string, ProductionTime>> files;  // feed's product name, file

    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return ""; }
    std::optional<std::string> versionForService(model::ServiceClient&) override { return "1.3"; }
    void serviceDidFinishDownloadWithResult(MapService&, const MapMenu&) override {}
    bool serviceIsTileVisible(MapService&, NGImageDescriptor&) override { return true; }
    void didLoadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>&) override {
        ++loaded;
    }
    void serviceDidFailLoadForImageDescriptor(MapService&,
                                              const std::shared_ptr<NGImageDescriptor>&) override {
        ++failed;
    }
    void serviceDidFinishProductionDownloadWithDictsParameter(
        MapService&, const std::vector<ProductionTime>& list, const std::string& p) override {
        std::lock_guard lock(filesMutex);
        for (const ProductionTime& t : list)
            if (t.filename) files.emplace_back(p, t);
    }
};

struct FieldFile {
    std::string parameter;
    int level = 0;
    ProductionTime file;

    std::shared_ptr<NGImageDescriptor> descriptor() const {
        auto d = std::make_shared<NGImageDescriptor>();
        d->setParameter(parameter);
        d->setPressureLevel(level);
        d->setDtg(file.dtg);
        d->setFilename(*file.filename);
        d->setName(*file.filename);
        return d;
    }
};

// The field files of kFieldProducts, from good answers in both runs.
std::vector<FieldFile> fieldFiles(MapService& service, ProbeDelegate& delegate) {
    bool menu = false;
    service.startMapParameterGribMenuDownloadWithCompletionHandler(
        [&](std::optional<MapMenu> m) { menu = m.has_value(); });
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return menu; }, 30));
    // A GRIB product's feed names it with its level appended.
    std::map<std::string, std::pair<std::string, int>> products;
    for (const char* product : kFieldProducts) {
        const auto p = service.parameterGribDescriptorForParameterID(product);
        if (!p || p->pressureLevels().empty()) {
            ADD_FAILURE() << "the catalogue has no " << product;
            return {};
        }
        const std::string level = p->pressureLevels().front();
        products[product + level] = {product, std::stoi(level)};
        service.startMapGribParameterProductionFeedDownload(product, std::stoi(level), true);
    }
    service.productionLoadingQueue().waitUntilAllOperationsAreFinished();
    platform::runMainLoopFor(0.2);
    std::vector<FieldFile> files;
    std::lock_guard lock(delegate.filesMutex);
    for (const auto& [name, file] : delegate.files)
        files.push_back({products.at(name).first, products.at(name).second, file});
    return files;
}

// The probe's role: the workload against the stand-in, with the faults in the faulty run, then
// the figures on standard output.
void probe(const Workload& work, const std::string& run) {
    const std::string base = std::getenv(kServerVariable);
    testsupport::ensureQtApp();
    const fs::path caches =
        fs::path(testing::TempDir()) / ("nubi_memory_probe_" + std::to_string(::getpid()));
    platform::paths::setCachesDirectory(caches.string());
    auto delegate = std::make_shared<ProbeDelegate>();
    delegate->server = base;
    auto service = std::make_shared<MapService>();
    service->setServiceDelegate(delegate);
    const auto files =
        work.fieldRounds ? fieldFiles(*service, *delegate) : std::vector<FieldFile>{};
    if (work.fieldRounds) {
        ASSERT_GE(files.size(), 8u);
    }

    if (run == "faulty") {
        for (const auto& [prefix, kind] : work.faults) {
            const auto answer = platform::httpPostForm(
                base + "/_standin/fault",
                {{"prefix", prefix}, {"kind", kind}, {"token", std::getenv(kTokenVariable)}});
            ASSERT_TRUE(answer.ok() && answer.response.status == 200) << prefix;
        }
    }

    const std::string productionURL = service->productionFeedURL("clouds");
    const std::string menuURL = service->mapMenuURL();
    std::atomic<int> feedsRead{0}, feedsAsked{0};
    for (int round = 0; round < std::max(work.fieldRounds, work.feedRounds); ++round) {
        // Every round downloads again, as a failed request is asked again.
        fs::remove_all(caches);
        const int before = delegate->loaded;
        const int loads = round < work.fieldRounds ? int(files.size()) : 0;
        for (int i = 0; i < loads; ++i)
            service->loadImageForImageDescriptor(files[size_t(i)].descriptor(), true);
        std::vector<std::thread> feeds;
        for (int i = 0; i < (round < work.feedRounds ? kFeedsAtOnce : 0); ++i) {
            ++feedsAsked;
            feeds.emplace_back([&, i] {
                if (i % 2) {
                    auto parser = MapMenuFeedParser::create();
                    parser->parseURLWithCompletionHandler(menuURL, [&](std::optional<MapMenu> m) {
                        if (m && !m->empty() && !parser->lastError()) ++feedsRead;
                    });
                } else {
                    ProductionFeedParser::create()->parseURLWithCompletionHandler(
                        productionURL, [&](auto result, auto error) {
                            if (result && result->parameter && !error) ++feedsRead;
                        });
                }
            });
        }
        for (std::thread& t : feeds) t.join();
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return delegate->loaded - before == loads; }, 600));
    }
    service->imageQueueOverlay().waitUntilAllOperationsAreFinished();
    platform::runMainLoopFor(0.5);
    // Good answers are read whole, bad ones all dropped.
    const int loads = work.fieldRounds * int(files.size());
    EXPECT_EQ(delegate->failed, run == "faulty" ? loads : 0);
    EXPECT_EQ(feedsRead, run == "faulty" ? 0 : feedsAsked.load());
    const Memory m = processMemory();
    std::printf("%s peak %ld resident %ld\n", kProbeLine, m.peak, m.resident);
    std::fflush(stdout);
    fs::remove_all(caches);
}

std::string ownExecutable() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// This program again, in the probe's role for the running test; its figures.
std::optional<Memory> runProbe(const std::string& run, const testsupport::StandinProcess& s) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream command;
    // The whole program may run in shards: the probe is one test, run whole.
    command << "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " << kProbeVariable << '=' << run
            << ' ' << kServerVariable << '=' << s.base() << ' ' << kTokenVariable << '='
            << s.token() << " '" << ownExecutable()
            << "' --gtest_filter=" << test->test_suite_name() << '.' << test->name() << " 2>&1";
    FILE* pipe = ::popen(command.str().c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    const auto at = output.find(kProbeLine);
    Memory m;
    if (status != 0 || at == std::string::npos ||
        std::sscanf(output.c_str() + at + std::strlen(kProbeLine), " peak %ld resident %ld",
                    &m.peak, &m.resident) != 2) {
        ADD_FAILURE() << "the " << run << " run failed:\n" << output;
        return std::nullopt;
    }
    return m;
}

// In the test's own process: a clean and a faulty run of the workload, compared. In the probe's:
// the run it was started for.
void expectMemoryGivenBack(const Workload& work) {
    if (const char* run = std::getenv(kProbeVariable)) return probe(work, run);
    if (testsupport::underSanitizer()) GTEST_SKIP() << "it would measure the sanitizer's heap";
    testsupport::StandinProcess standin;
    const auto clean = runProbe("clean", standin);
    const auto faulty = runProbe("faulty", standin);
    ASSERT_TRUE(clean && faulty);
    std::printf(
        "clean run: peak %ld MB, resident %ld MB; faulty run: peak %ld MB, resident %ld MB\n",
        clean->peak >> 10, clean->resident >> 10, faulty->peak >> 10, faulty->resident >> 10);
    EXPECT_LE(faulty->peak, clean->peak + kPeakSlackKB);
    EXPECT_LE(faulty->resident, clean->resident + kResidentSlackKB);
}

}  // namespace

// A field file whose answer never ends is dropped at its cap (32 MiB) and asked for again.
TEST(DroppedAnswersMemory, EndlessFieldFilesGiveTheirMemoryBack) {
    expectMemoryGivenBack({.fieldRounds = 2, .faults = {{"/grib/", "endless"}}});
}

// Five feeds nested 200,000 deep arrive together, again and again, and are refused.
TEST(DroppedAnswersMemory, DeeplyNestedFeedsGiveTheirMemoryBack) {
    expectMemoryGivenBack({.feedRounds = 8,
                           .faults = {{"//MapService.php?method=getDtgsForParameter", "deep"},
                                      {"//MapService.php?method=getParameters", "deep"}}});
}
