#pragma once
// Faults that tests provoke per path: an answer that comes late, one cut off in the middle,
// an HTTP 500, a 404 or 410 (the service has no such thing, or no longer has it), a body that
// is not what the client expects (half of it, so that an XML feed is not well-formed and a
// container fails its checks), an answer of status 200 with no body at all, a huge body (the
// answer followed by blanks to 512 MiB: still a well-formed feed for a client that reads it
// all), one that drips (the answer a byte at a time, SECONDS apart), an endless one (the
// answer, then blanks in chunks without a stated length until the client hangs up, as through
// a proxy that streams a broken upstream) or a deep one (an XML document of kDeepNesting
// nested elements).
//
// A fault applies to every request whose target (path and query, as sent) begins with its
// prefix; the one set last wins. It can be limited to a number of requests. The table holds at
// most kMaxFaults faults, each prefix at most kMaxFaultPrefixLength bytes.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin {

enum class FaultKind {
    Slow,
    CutOff,
    ServerError,
    NotFound,
    Gone,
    Malformed,
    Empty,
    Huge,
    Drip,
    Endless,
    Deep
};

struct Fault {
    std::string prefix;
    FaultKind kind = FaultKind::ServerError;
    double seconds = 0;  // delay of a slow answer, or between the bytes of a dripping one
    int times = -1;      // requests left; negative: no limit
};

// The size of a huge answer.
inline constexpr size_t kHugeBodyBytes = size_t(512) << 20;
// The nesting of a deep answer.
inline constexpr size_t kDeepNesting = 200000;
// What parseFaultKind takes, for messages.
inline constexpr const char* kFaultKinds =
    "slow:SECONDS, cut, 500, 404, 410, malformed, empty, huge, drip:SECONDS, endless or deep";

// "slow:SECONDS", "cut", "500", "404", "410", "malformed", "empty", "huge", "drip:SECONDS",
// "endless" or "deep"; nothing for anything else.
std::optional<Fault> parseFaultKind(const std::string& kind);
// "PREFIX=KIND" (the last "=" separates them, so a prefix may hold a query); nothing when
// malformed.
std::optional<Fault> parseFaultRule(const std::string& rule);
std::string faultKindName(FaultKind kind);
// The body of a deep answer: an element "x" nested kDeepNesting deep.
std::string deepDocument();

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
