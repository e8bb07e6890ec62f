/*
 * Asks the xdg-mime tool whether a scheme has a default handler, and opens addresses with an alert
 * when that fails; the two functions share no state, and opening does not query the handler first.
 */
#include "app/links/DesktopURLs.h"

#include <QDesktopServices>
#include <QProcess>

#include "app/strings/LocalizedStrings.h"
#include "platform/AlertPresenter.h"

namespace app {
namespace {

constexpr int kHandlerQueryMs = 2000;

}  // namespace

bool desktopCanOpenURL(const QUrl& url) {
    if (url.scheme().isEmpty()) return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + url.scheme()});
    // Also false when xdg-mime cannot be started, which then reads as no handler. The caller
    // blocks for up to two limits if the query hangs.
    if (!query.waitForFinished(kHandlerQueryMs)) {
        query.kill();
        query.waitForFinished(kHandlerQueryMs);
        return false;
    }
    // A zero exit code with blank output still means no handler.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

bool openURLInBrowser(const QUrl& url, const std::function<bool(const QUrl&)>& open) {
    const bool opened = open ? open(url) : QDesktopServices::openUrl(url);
    if (!opened)
        platform::AlertPresenter::present(
            localizedString("No Web Browser"),
            localizedFormat("No web browser could be opened for %@.", {url.toDisplayString()}),
            localizedString("OK"));
    return opened;
}

}  // namespace app
