#pragma once
// Faults that tests provoke per path: an answer that comes late, one cut off in the middle,
// an HTTP 500, or a body that is not what the client expects (half of it, so that an XML feed
// is not well-formed and a container fails its checks).
//
// A fault applies to every request whose target (path and query, as sent) begins with its
// prefix; the one set last wins. It can be limited to a number of requests. The table holds at
// most kMaxFaults faults, each prefix at most kMaxFaultPrefixLength bytes.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin {

enum class FaultKind { Slow, CutOff, ServerError, Malformed };

struct Fault {
    std::string prefix;
    FaultKind kind = FaultKind::ServerError;
    double seconds = 0;  // delay of a slow answer
    int times = -1;      // requests left; negative: no limit
};

// "slow:SECONDS", "cut", "500" or "malformed"; nothing for anything else.
std::optional<Fault> parseFaultKind(const std::string& kind);
// "PREFIX=KIND" (the last "=" separates them, so a prefix may hold a query); nothing when
// malformed.
std::optional<Fault> parseFaultRule(const std::string& rule);
std::string faultKindName(FaultKind kind);

class FaultTable {
public:
    static constexpr size_t kMaxFaults = 64;
    static constexpr size_t kMaxFaultPrefixLength = 2048;

    // False, changing nothing, when the table is full or the prefix too long.
    bool add(Fault fault);
    size_t size();
    void clear();
    // The fault for this target, counting it as used.
    std::optional<Fault> take(const std::string& target);

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace standin
