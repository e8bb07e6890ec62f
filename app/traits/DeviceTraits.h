#pragma once
// The one source of what the screens ask of the device: its idiom (tablet or phone), the
// interface orientation and the screen scale. On the desktop the idiom is a setting (a tablet
// by default: a window has a tablet's room), the orientation follows the window's aspect, a
// rotation is a resize that crosses between portrait and landscape, and the scale is the
// device-pixel ratio of the screen the window is on, read again whenever that changes.
//
// The window feeds it (WindowTraitsWatcher); tests feed it by hand.
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

namespace app {

enum class DeviceIdiom { Phone, Tablet };

// Interface orientations as the screens number them. A window never stands upside down, so
// only these two are reported.
inline constexpr int kInterfaceOrientationPortrait = 1;
inline constexpr int kInterfaceOrientationLandscape = 3;
inline bool isLandscapeOrientation(int orientation) { return orientation == 3 || orientation == 4; }

// The environment variable and the command-line option that choose the idiom.
inline constexpr char kIdiomEnvironment[] = "NUBI_IDIOM";
inline constexpr char kIdiomOption[] = "idiom";

// "phone" or "tablet", in any case; nothing for any other text.
std::optional<DeviceIdiom> parseDeviceIdiom(const QString& text);

class DeviceTraits : public QObject {
    Q_OBJECT
public:
    explicit DeviceTraits(DeviceIdiom idiom = DeviceIdiom::Tablet, QObject* parent = nullptr);

    // The idiom of this run: the command-line value when there is one, else $NUBI_IDIOM when
    // it names one, else a tablet. A bad command-line value is an error (empty optional); a
    // bad environment value is ignored.
    static std::optional<DeviceIdiom> idiomFor(const std::optional<QString>& commandLine,
                                               const QString& environment);

    DeviceIdiom idiom() const { return idiom_; }
    bool isTablet() const { return idiom_ == DeviceIdiom::Tablet; }
    bool isPhone() const { return idiom_ == DeviceIdiom::Phone; }

    int interfaceOrientation() const { return orientation_; }
    bool isLandscape() const { return isLandscapeOrientation(orientation_); }
    float screenScale() const { return screenScale_; }

    // The orientation of a window of `size`: landscape when wider than high, portrait when
    // higher than wide; a square keeps `current`.
    static int orientationForSize(QSize size, int current);

    // The window's new size: a change of orientation is a rotation, told before and after the
    // new orientation takes effect.
    void windowDidResize(QSize size);
    // The window's screen scale as read now; told only when it changed.
    void setScreenScale(float scale);

signals:
    void willRotateToInterfaceOrientation(int orientation);
    void didRotateFromInterfaceOrientation(int fromOrientation);
    void screenScaleChanged(float scale);

private:
    DeviceIdiom idiom_;
    int orientation_ = kInterfaceOrientationLandscape;
    float screenScale_ = 1.0f;
};

}  // namespace app
