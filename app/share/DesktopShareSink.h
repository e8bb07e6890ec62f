#pragma once
// The desktop's share sink: the share sheet (ShareSheet) through the root's presenter, in a
// plain popover pointing up at the share button on a tablet, modally with Done on a phone.
#include "app/share/ShareSheet.h"
#include "app/share/ShareSink.h"

namespace app {

class Presenter;

class DesktopShareSink final : public ShareSink {
public:
    // Without `chooseFile`, the desktop's save dialog asks where a picture goes.
    explicit DesktopShareSink(Presenter& presenter, ShareSheet::FileChooser chooseFile = {})
        : presenter_(presenter), chooseFile_(std::move(chooseFile)) {}

    void share(const QString& text, const QImage& image, QRect anchor, int arrows) override;
    bool isShowing() const override;
    void dismiss() override;

private:
    Presenter& presenter_;
    ShareSheet::FileChooser chooseFile_;
};

}  // namespace app
