#pragma once
// Where a share goes: the system's share sheet on a phone, here a sheet of ours (DesktopShareSink)
// or, in tests, a recorder. The root hands it what the user shares and asks whether its sheet
// still shows, so that a second press of the share button closes it.
#include <QImage>
#include <QRect>
#include <QString>

namespace app {

class ShareSink {
public:
    virtual ~ShareSink() = default;
    // Offers `text` and `image` to the user. `anchor` is the pressed button's frame in the
    // root view, null when the share came from elsewhere; a popover opens from one of `arrows`.
    virtual void share(const QString& text, const QImage& image, QRect anchor, int arrows) = 0;
    // The sheet of an earlier share shows.
    virtual bool isShowing() const = 0;
    // Closes that sheet at once.
    virtual void dismiss() = 0;
};

}  // namespace app
