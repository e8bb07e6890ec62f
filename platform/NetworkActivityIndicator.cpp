/*
 * Keeps one process-wide flag, false at start, in an atomic, so callers need no lock.
 */
#include "platform/NetworkActivityIndicator.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> visibleFlag{false};
}

void setNetworkActivityIndicatorVisible(bool visible) { visibleFlag.store(visible); }
bool isNetworkActivityIndicatorVisible() { return visibleFlag.load(); }

}  // namespace platform
