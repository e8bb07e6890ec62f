#pragma once
// The point weather panel: the weather at one point of the globe, a weather symbol, the
// temperature and the wind arrow with its speed. For a saved place the data toggle switches
// between the values of the globe's layers at the point and the place's stored forecast hours
// at the shown date; for a webcam the panel shows its preview and title instead.
//
// The globe screen (GlobePickers) makes it from the storyboard, places it (in a popover on a
// tablet, sliding in from the top on a phone) and, every frame while it shows, tells it where
// its point is (setScreenCoordinate) and hands it fresh data (setData). The rules live in
// pure functions (PointHours, PointWeatherSymbol, CoordinateTitle); the widget forwards.
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/globe/GlobePanels.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/ViewController.h"
#include "model/HVCompoundSymbol.h"
#include "model/SunCalculations.h"
#include "platform/NotificationCenter.h"
#include "screens/StringLookup.h"
#include "screens/pointpanel/PointHours.h"
#include "screens/pointpanel/PointPanelPointer.h"

class QLabel;
class QToolButton;

namespace platform {
class UserDefaults;
}
namespace services {
class WeatherService;
}

namespace screens {

class HVWindpfeil;

// The URL whose opening tells that the sibling app is installed.
inline constexpr char kOmbreloCapabilityURL[] = "ombrelo:nubiglobe";
// The setting that holds the sibling product's store page (tablet and phone editions are told
// apart by its "edition" query value); unset: the page on the sibling product's site.
inline constexpr char kOmbreloStoreURLEnvironment[] = "NUBI_OMBRELO_STORE_URL";

// What the panel hands out of the app: the app delegate's hand-offs and the system's URL
// handling. Empty ones do nothing (and nothing can be opened).
struct MaxiPickerHandOffs {
    std::function<bool(const QUrl&)> canOpenURL;
    std::function<void(const model::LocationResult*)> openLocationInOmbrelo;
    std::function<void(uint64_t webcamId)> openWebCamInWebView;
    std::function<void(const QUrl&)> openURL;
};

class MaxiPickerViewController : public app::ViewController, public app::GlobePointPanel {
    Q_OBJECT
public:
    // The scenes: a point (symbol, temperature, wind), a webcam (preview and title), or the
    // climate variant's chart container (ClimateMaxiPickerViewController).
    enum class Kind { Point, WebCam, Climate };
    struct Environment {
        const platform::UserDefaults* defaults = nullptr;  // null: the standard ones
        StringLookup strings;                              // empty: the app's table
        platform::NotificationCenter* center = nullptr;    // null: the default centre
        // The weather store the hours come from; empty: the shared one.
        std::function<std::shared_ptr<services::WeatherService>()> weatherService;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        std::function<QDateTime()> now;  // empty: the system clock
        MaxiPickerHandOffs handOffs;
    };
    // Size of the weather symbol in points.
    static constexpr int kSymbolSize = 96;

    explicit MaxiPickerViewController(Environment environment, Kind kind = Kind::Point,
                                      QWidget* parent = nullptr);
    ~MaxiPickerViewController() override;

    // The store page of the sibling product, by edition.
    static QUrl ombreloStorePageURL(bool tablet);

    // GlobePointPanel
    app::GeoPoint coord() const override { return coord_; }
    void setCoord(app::GeoPoint coordinate) override { coord_ = coordinate; }
    uint64_t webCamId() const override { return webCamId_; }
    void setWebCamId(uint64_t webcamId) override { webCamId_ = webcamId; }
    void setLocation(std::shared_ptr<const model::LocationResult> location) override;
    void setScreenCoordinate(app::ViewPoint point) override;
    void setData(const app::MaxiPickerData& data) override;
    // A popover makes it the tablet's panel: the popover's title bar holds the title and the
    // close button, and the point can be dragged.
    void setMaxiPickerPopover(app::PopoverHost* popover) override;
    void setGlobeView(QWidget* view) override { globeView_ = view; }
    int closeButtonHeight() const override;

    const std::shared_ptr<const model::LocationResult>& location() const { return location_; }
    app::ViewPoint screenCoordinate() const { return screenCoordinate_; }
    app::PopoverHost* maxiPickerPopover() const { return maxiPickerPopover_; }
    bool isTablet() const { return tablet_; }
    const std::vector<HourValues>& hours() const { return hours_; }

    // The title bar's text (or the header's on a phone).
    void updateTitleToCoords();
    // The store's merge: a full one reloads the hours.
    void updateWeatherData(const platform::Notification& notification);

    // Actions of the controls.
    void toggleDataSource();
    void openInOmbrelo();
    void openWebCam();
    // The close button: the globe screen closes the panel.
    void dismiss();

    // Outlets.
    QLabel* header() const { return header_; }
    QLabel* symbol() const { return symbol_; }
    QLabel* ttLabel() const { return ttLabel_; }
    QLabel* temperatureLabel() const { return temperatureLabel_; }
    HVWindpfeil* windpfeil() const { return windpfeil_; }
    QToolButton* dataToggleButton() const { return dataToggleButton_; }
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* ombreloButton() const { return ombreloButton_; }
    // The symbol code shown (0 before the first).
    uint32_t shownSymbolCode() const { return shownSymbol_; }

    QSize preferredContentSize() const override;

    // A phone's pointer from the panel to its point (null until the panel has a point).
    PointPanelPointer* pointPointer() const { return pointer_; }

protected:
    // The pointer follows the panel as it slides.
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Dragging the point on a tablet (not for a webcam).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The defaults of the environment, else the globe screen's, else the standard ones.
    const platform::UserDefaults& defaults() const;

    Environment env_;
    QLabel* header_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QWidget* chartViewContainer_ = nullptr;

private:
    void buildPointScene();
    void buildWebCamScene();
    void buildClimateScene();
    void setTitle(const QString& title);
    void loadHours();
    void showValues(const PointValues& values);
    QString text(const char* key) const;

    Kind kind_;
    bool tablet_ = false;
    app::GeoPoint coord_;
    uint64_t webCamId_ = 0;
    app::ViewPoint screenCoordinate_;
    std::shared_ptr<const model::LocationResult> location_;
    QPointer<app::PopoverHost> maxiPickerPopover_;
    QPointer<QWidget> globeView_;
    QPointer<PointPanelPointer> pointer_;
    std::shared_ptr<services::WeatherService> weatherService_;
    std::vector<HourValues> hours_;
    model::SunCalculations sun_;
    model::HVCompoundSymbol composer_;
    platform::ObserverToken mergeObserver_;
    std::optional<QPointF> offsetLocation_;
    // What shows, so that a frame with the same values changes nothing.
    std::optional<PointValues> shownValues_;
    int shownTemperatureUnit_ = -1, shownWindUnit_ = -1;
    uint32_t shownSymbol_ = 0;
    std::optional<app::GeoPoint> titledCoord_;
    qint64 shownPreviewKey_ = 0;

    QLabel* symbol_ = nullptr;
    QLabel* ttLabel_ = nullptr;
    QLabel* temperatureLabel_ = nullptr;
    HVWindpfeil* windpfeil_ = nullptr;
    QToolButton* dataToggleButton_ = nullptr;
    QToolButton* ombreloButton_ = nullptr;
    QToolButton* webCamButton_ = nullptr;
};

}  // namespace screens
