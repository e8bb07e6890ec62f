#pragma once
// An alert presenter that keeps what it is asked to show, for the stored-file reports.
#include <QString>
#include <utility>
#include <vector>

#include "platform/AlertPresenter.h"

namespace plisttest {

class RecordingAlerts : public platform::AlertPresenter {
public:
    void showAlert(const QString& title, const QString& message, const QString&) override {
        shown.push_back({title, message});
    }
    std::vector<std::pair<QString, QString>> shown;
};

}  // namespace plisttest
