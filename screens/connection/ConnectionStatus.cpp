/*
 * Maps a status to the change it causes and filters out repeats, holding no state but the last
 * status.
 */
#include "screens/connection/ConnectionStatus.h"

namespace screens {

ConnectionStatusChange changeForConnectionStatus(int status) {
    switch (status) {
        case kConnectionConnecting:
            return {QString::fromUtf8(kConnectingText), SpinnerChange::Start, 1.0};
        case kConnectionFailed:
            return {QString::fromUtf8(kConnectionFailedText), SpinnerChange::Stop, 1.0};
        case kConnectionConnected:
            return {QString::fromUtf8(kConnectedText), SpinnerChange::Stop, 0.0};
        case kConnectionServiceFailed:
            return {QString::fromUtf8(kServiceFailedText), SpinnerChange::Stop, 1.0};
        default:
            // The missing text and unchanged spinner let the screen fade out looking as it did.
            return {std::nullopt, SpinnerChange::Unchanged, 0.0};
    }
}

std::optional<ConnectionStatusChange> ConnectionStatusModel::setConnectionStatus(int status) {
    // The model starts at 0, so a first report of 0 changes nothing. Unknown numbers are stored
    // too and filtered the same way.
    if (status == status_) return std::nullopt;
    status_ = status;
    return changeForConnectionStatus(status);
}

}  // namespace screens
