/*
 * Reads fault descriptions from text and keeps faults in a table that threads can share.
 * parseFaultRule() splits off the path prefix and leaves the kind to parseFaultKind(); take()
 * later looks up a request's target in the table and hands out a copy of the fault. The table's
 * methods hold mutex_ throughout, so counting a fault down and removing it happen as one step.
 */
#include "tools/standin/Faults.h"

#include <cmath>
#include <cstdlib>

namespace standin {

std::optional<Fault> parseFaultKind(const std::string& kind) {
    Fault f;
    if (kind == "cut") {
        f.kind = FaultKind::CutOff;
    } else if (kind == "500") {
        f.kind = FaultKind::ServerError;
    } else if (kind == "404") {
        f.kind = FaultKind::NotFound;
    } else if (kind == "410") {
        f.kind = FaultKind::Gone;
    } else if (kind == "malformed") {
        f.kind = FaultKind::Malformed;
    } else if (kind == "empty") {
        f.kind = FaultKind::Empty;
    } else if (kind == "huge") {
        f.kind = FaultKind::Huge;
    } else if (kind == "endless") {
        f.kind = FaultKind::Endless;
    } else if (kind == "deep") {
        f.kind = FaultKind::Deep;
    } else if (kind.rfind("slow:", 0) == 0 || kind.rfind("drip:", 0) == 0) {
        // Both prefixes are five characters long, so "slow:1.5" leaves "1.5". strtod also accepts
        // "nan" and "inf", hence the isfinite test below, and `*end` refuses trailing text such as
        // "1.5s".
        const std::string number = kind.substr(5);
        char* end = nullptr;
        const double seconds = std::strtod(number.c_str(), &end);
        // At most an hour: a test that waits longer has gone wrong.
        if (number.empty() || *end || !std::isfinite(seconds) || seconds < 0 || seconds > 3600)
            return std::nullopt;
        f.kind = kind[0] == 's' ? FaultKind::Slow : FaultKind::Drip;
        f.seconds = seconds;
    } else {
        return std::nullopt;
    }
    return f;
}

std::optional<Fault> parseFaultRule(const std::string& rule) {
    const size_t equals = rule.rfind('=');
    // The npos test comes first, so an empty rule never reaches rule[0]. "/map?run=1=404" splits
    // into the prefix "/map?run=1" and the kind "404".
    if (equals == std::string::npos || equals == 0 || rule[0] != '/') return std::nullopt;
    auto fault = parseFaultKind(rule.substr(equals + 1));
    if (fault) fault->prefix = rule.substr(0, equals);
    return fault;
}

// Gives the kind without its seconds, so parseFaultKind() does not take "slow" or "drip" back.
std::string faultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Slow:
            return "slow";
        case FaultKind::CutOff:
            return "cut";
        case FaultKind::ServerError:
            return "500";
        case FaultKind::NotFound:
            return "404";
        case FaultKind::Gone:
            return "410";
        case FaultKind::Malformed:
            return "malformed";
        case FaultKind::Empty:
            return "empty";
        case FaultKind::Huge:
            return "huge";
        case FaultKind::Drip:
            return "drip";
        case FaultKind::Endless:
            return "endless";
        case FaultKind::Deep:
            return "deep";
    }
    return "?";
}

std::string deepDocument() {
    // A short name keeps the document within every feed's size cap, so that it reaches the
    // parser rather than being refused for its length.
    std::string out;
    // Three bytes for each opening tag and four for each closing one, 1,400,000 in all, so the
    // string is allocated once.
    out.reserve(kDeepNesting * 7);
    for (size_t i = 0; i < kDeepNesting; ++i) out += "<x>";
    for (size_t i = 0; i < kDeepNesting; ++i) out += "</x>";
    return out;
}

bool FaultTable::add(Fault fault) {
    std::lock_guard lock(mutex_);
    if (faults_.size() >= kMaxFaults || fault.prefix.size() > kMaxFaultPrefixLength) return false;
    faults_.push_back(std::move(fault));
    return true;
}

size_t FaultTable::size() {
    std::lock_guard lock(mutex_);
    return faults_.size();
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::take(const std::string& target) {
    std::lock_guard lock(mutex_);
    // add() appends, so walking from the back meets the newest matching fault first.
    for (auto it = faults_.rbegin(); it != faults_.rend(); ++it) {
        if (target.compare(0, it->prefix.size(), it->prefix) != 0) continue;
        // Copied before the count drops, so the caller's `times` still includes this request and
        // the copy outlives the erase.
        Fault fault = *it;
        // erase needs a forward iterator, and std::next(it).base() is the one for the element `it`
        // refers to. A negative count is never lowered, so such a fault stays until clear().
        if (it->times > 0 && --it->times == 0) faults_.erase(std::next(it).base());
        return fault;
    }
    return std::nullopt;
}

}  // namespace standin
