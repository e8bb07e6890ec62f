#pragma once
// Shows a simple alert (title, message, one button that closes it) to the user. The app
// installs a presenter that shows it with Qt; without one, alerts go to the log.
#include <QString>

namespace platform {

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showAlert(const QString& title, const QString& message,
                           const QString& cancelButtonTitle) = 0;

    // The installed presenter, or null. Installed and used on the main thread.
    static AlertPresenter* shared();
    static void setShared(AlertPresenter* presenter);
    // Through the installed presenter, or to the log when there is none.
    static void present(const QString& title, const QString& message,
                        const QString& cancelButtonTitle);
};

}  // namespace platform
