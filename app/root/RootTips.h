#pragma once
// The root screen's tips: a short text in a small popover next to a layer item or a tool,
// one at a time. A tip is known by its label's tag, the hash of its text, so asking for the
// tip that shows changes nothing (no flicker). A tip with a duration goes by itself; the layer
// panel's lifted finger hides a tip at once once it has shown 0.5 s, else when it has.
//
// Time comes from the clock and the timer it is given (tests give a fake pair), so the rules
// run without waiting.
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace app {

class PopoverHost;

class RootTips {
public:
    // Seconds on a steady clock; runs `work` on the main thread `seconds` from now.
    using Clock = std::function<double()>;
    using After = std::function<void(double seconds, std::function<void()> work)>;

    // A lifted finger hides a tip no sooner than this after it showed.
    static constexpr double kMinimumShowTime = 0.5;
    // The label: 14 px system font, this much wider and taller than its text.
    static constexpr int kFontPixelSize = 14, kExtraWidth = 10, kExtraHeight = 15;

    // Tips lie over `host` (the root view); null clock or timer: the steady clock and the main
    // queue.
    explicit RootTips(QWidget* host, Clock clock = {}, After after = {});
    ~RootTips();
    RootTips(const RootTips&) = delete;
    RootTips& operator=(const RootTips&) = delete;

    // The label of a tip: white centred text on black, tagged with the text's hash.
    static QLabel* createTipLabelForText(const QString& text);
    static int tagForText(const QString& text);

    // Shows `text` pointing at `targetFrame` of `targetView` with one of `arrows`; a duration
    // above 0 hides it after so many seconds (when it still shows).
    void showTipText(const QString& text, QWidget* targetView, QRect targetFrame, int arrows,
                     double duration);
    // The lifted finger over the item whose tip text is `text`.
    void hideTipText(const QString& text);
    // Hides the tip that shows, now.
    void dismiss();

    bool isShowing() const;
    // Whether the tip of `text` shows.
    bool isShowingText(const QString& text) const { return shows(tagForText(text)); }
    // The shown tip's label and popover (null when none shows), and when it was shown.
    QLabel* tipLabel() const { return label_; }
    PopoverHost* tipPopover() const { return popover_; }
    double tipTime() const { return tipTime_; }

private:
    bool shows(int tag) const;
    // A timer's work that does nothing once the tips are gone.
    void later(double seconds, std::function<void(RootTips&)> work);

    QPointer<QWidget> host_;
    Clock clock_;
    After after_;
    QPointer<PopoverHost> popover_;
    QPointer<QLabel> label_;
    double tipTime_ = 0;
    std::shared_ptr<RootTips*> self_;
};

}  // namespace app
