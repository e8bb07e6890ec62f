#pragma once
// The connection screen's rules apart from any widget: what each status the globe screen
// reports does to the status line, the spinner and the screen's opacity. A status equal to the
// shown one changes nothing, so the globe screen may report it on every frame.
#include <QString>
#include <optional>

namespace screens {

// The statuses shown (the globe screen's connection screen status).
enum ConnectionStatus {
    kConnectionNone = 0,
    kConnectionConnecting = 1,
    kConnectionFailed = 2,
    kConnectionConnected = 3,
    // The service answered, but not with its data: nothing to blame the network for.
    kConnectionServiceFailed = 4
};

// The status lines: localisation keys, the English text.
inline constexpr char kConnectingText[] = "Connecting...";
inline constexpr char kConnectionFailedText[] =
    "Connection failed\nPlease check your network connection!";
inline constexpr char kConnectedText[] = "Connected";
inline constexpr char kServiceFailedText[] = "Data download failed.";

enum class SpinnerChange { Unchanged, Start, Stop };

// What showing a status does. The status line, the spinner and the screen fade together to
// `targetAlpha` in 0.5 s; at 0 the screen is hidden once the fade ends.
struct ConnectionStatusChange {
    std::optional<QString> statusLineKey;  // nothing: the line keeps its text
    SpinnerChange spinner = SpinnerChange::Unchanged;
    double targetAlpha = 0;
};

// The change any status makes; unknown statuses fade the screen out and change nothing else.
ConnectionStatusChange changeForConnectionStatus(int status);

class ConnectionStatusModel {
public:
    // Starts at status 0, none yet.
    int status() const { return status_; }
    // Stores `status` and tells what to change; nothing when it is the status shown.
    std::optional<ConnectionStatusChange> setConnectionStatus(int status);

private:
    int status_ = kConnectionNone;
};

}  // namespace screens
