/*
 * Shows the share sheet through the presenter, replacing what it shows, and hands the sheet a
 * callback that leads back to `dismiss`.
 */
#include "app/share/DesktopShareSink.h"

#include "app/presentation/Presenter.h"

namespace app {

void DesktopShareSink::share(const QString& text, const QImage& image, QRect anchor, int arrows) {
    auto sheet = std::make_unique<ShareSheet>(
        text, image, [this] { dismiss(); }, chooseFile_);
    PresentOptions options;
    options.useCustomBackground = false;
    presenter_.replace(std::move(sheet), anchor, arrows, options);
}

bool DesktopShareSink::isShowing() const {
    return presenter_.isShowing(QString::fromLatin1(ShareSheet::kIdentifier));
}

void DesktopShareSink::dismiss() {
    // The presenter may be showing something else by now, which must stay open.
    if (isShowing()) presenter_.dismiss();
}

}  // namespace app
