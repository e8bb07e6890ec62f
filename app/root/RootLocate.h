#pragma once
// What the locate button tells the user while it has no position to go to. Looking for one
// shows at once and stays until the answer; a machine without a position source says so at
// once; no position coming (the source's failure, or no answer within kWait) is told as a
// notice in the window that goes by itself. Nothing is told by a dialog: an answer that comes
// while the user does something else must not take their next click.
//
// A plain class: the root shows its notices (as tips at the locate item), the favourites screen
// in a line of its own, and tests drive it with a fake timer.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace app {

class RootLocate {
public:
    enum class Notice {
        None,         // nothing to tell any more: the looking notice goes
        Looking,      // looking for the position; stays until the next notice
        Unavailable,  // no position source, or the position service refused access
        NotFound,     // no position came
    };
    // Runs `work` on the main thread `seconds` from now.
    using After = std::function<void(double seconds, std::function<void()> work)>;
    using Tell = std::function<void(Notice)>;

    // A source that never answers (one whose service is not running) is given up after this.
    static constexpr double kWait = 15.0;
    // How long the notices that end a locate stay.
    static constexpr double kNoticeSeconds = 5.0;

    RootLocate(After after, Tell tell);
    ~RootLocate();
    RootLocate(const RootLocate&) = delete;
    RootLocate& operator=(const RootLocate&) = delete;

    // The press found no fix and asked the source: with one (`hasSource`), the answer is
    // waited for; without, that is told at once.
    void look(bool hasSource);
    // The press was answered at once (a fix, or a refused access the press itself told): an
    // earlier look ends quietly, and its notice goes.
    void answered();
    // The location manager's news: a fix (`located`), or none; `accessRefused` when the
    // service now refuses access. News nobody waited for tells nothing.
    void news(bool located, bool accessRefused);

    bool isLooking() const { return looking_; }
    // The text of a notice, localised; empty for None.
    static QString text(Notice notice);
    // Its key in the string tables (the English text); null for None.
    static const char* key(Notice notice);

private:
    void end(Notice notice);

    After after_;
    Tell tell_;
    bool looking_ = false;
    std::uint64_t looks_ = 0;  // tells an ended wait from the running one
    std::shared_ptr<RootLocate*> self_;
};

}  // namespace app
