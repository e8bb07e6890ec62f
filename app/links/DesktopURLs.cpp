#include "app/links/DesktopURLs.h"

#include <QProcess>

namespace app {
namespace {

constexpr int kHandlerQueryMs = 2000;

}  // namespace

bool desktopCanOpenURL(const QUrl& url) {
    if (url.scheme().isEmpty()) return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + url.scheme()});
    if (!query.waitForFinished(kHandlerQueryMs)) {
        query.kill();
        query.waitForFinished(kHandlerQueryMs);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace app
