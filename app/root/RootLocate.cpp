/*
 * Follows one locate attempt at a time: look starts it, and answered, news or the timer closes it
 * through end, which tells the closing notice. Timers hold self_ weakly, so one that fires after
 * destruction does nothing.
 */
#include "app/root/RootLocate.h"

#include <utility>

#include "app/strings/LocalizedStrings.h"

namespace app {

RootLocate::RootLocate(After after, Tell tell)
    : after_(std::move(after)),
      tell_(std::move(tell)),
      self_(std::make_shared<RootLocate*>(this)) {}

RootLocate::~RootLocate() { *self_ = nullptr; }

const char* RootLocate::key(Notice notice) {
    switch (notice) {
        case Notice::Looking:
            return "Locating…";
        case Notice::Unavailable:
            return "Localization unavailable";
        case Notice::NotFound:
            return "You could not be located";
        case Notice::None:
            break;
    }
    return nullptr;
}

QString RootLocate::text(Notice notice) {
    const char* k = key(notice);
    return k ? localizedString(k) : QString();
}

void RootLocate::look(bool hasSource) {
    if (!hasSource) {
        end(Notice::Unavailable);
        return;
    }
    looking_ = true;
    // Ties the timer to this look. If look 1 ends, the count goes to 2 and the next look is 3; the
    // first timer then finds looking_ true but 3 instead of 1, and stays quiet.
    const std::uint64_t look = ++looks_;
    tell_(Notice::Looking);
    after_(kWait, [self = std::weak_ptr<RootLocate*>(self_), look] {
        const auto locate = self.lock();
        if (!locate || !*locate) return;
        RootLocate& me = **locate;
        if (me.looking_ && me.looks_ == look) me.end(Notice::NotFound);
    });
}

void RootLocate::answered() { end(Notice::None); }

void RootLocate::news(bool located, bool accessRefused) {
    if (!looking_) return;
    end(located ? Notice::None : accessRefused ? Notice::Unavailable : Notice::NotFound);
}

void RootLocate::end(Notice notice) {
    looking_ = false;
    ++looks_;
    tell_(notice);
}

}  // namespace app
