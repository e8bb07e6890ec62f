// Every text of the screens measured against the frame it is drawn in, in each of the app's
// languages, on a tablet, on a phone held upright and on a phone held sideways: the legend's
// titles and texts, the time slider's labels (the forecast's week and the climate view's
// months), the message boxes, the layer panel's titles and weather line, and the scene
// editor's names while a delete is offered. A text fits when it shows whole inside its frame,
// wrapped where its frame wraps it and only between words (a hyphen that begins a word stays
// with it); a name that has to be shortened ends in an ellipsis; labels side by side keep
// apart; and no box is wider than its window. Nothing is drawn over a control or a label: the
// scene strip's arrows and its items and buttons keep apart, and so do the slider's knob,
// wherever it is, and the labels of its scale.
//
// The frames are the root screen's own for each layout (its slider, layer panel and scene
// panel); the screens are then made with each language's texts in those frames.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QToolButton>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/delegate/QtAlertPresenter.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/WrappingLabel.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/BundleImages.h"
#include "screens/ElidedLineEdit.h"
#include "screens/FittedTitle.h"
#include "screens/ScreenRegistration.h"
#include "screens/ScrollIndicator.h"
#include "screens/layers/LayerViewController.h"
#include "screens/legends/LegendViewController.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/ScenePanelModel.h"
#include "screens/scenes/SceneViewController.h"
#include "tests/screens/FakeLayerPanel.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/window/LiveRoot.h"
#include "tests/window/WindowApplication.h"

namespace {

struct FitLayout {
    const char* name;
    app::DeviceIdiom idiom;
    QSize window;
};

const FitLayout kFitLayouts[] = {{"tablet", app::DeviceIdiom::Tablet, {1280, 800}},
                                 {"phone", app::DeviceIdiom::Phone, {450, 900}},
                                 {"phone sideways", app::DeviceIdiom::Phone, {900, 450}}};

// What the root gives each layout's screens: their sizes, and where the layer panel lies in
// the window (its weather line may reach beyond it).
struct RootFrames {
    QSize window, slider, scenePanel;
    QRect layerPanel;
};

// A text as shown: where it is drawn and the frame it has; `whole` says that it shows every
// letter, shortened names ending in an ellipsis, and `breaks` lists where its lines break
// inside a word.
struct ShownText {
    std::string what;
    QString text;
    QRectF drawn, frame;
    bool whole = true;
    std::vector<QString> breaks;
};

// Two things shown that must not lie over each other.
struct Apart {
    std::string what;
    QRectF one, other;
};

// Where the lines of `text` (each line the part of it shown, in order; a line feed begins a
// new paragraph) break inside a word, as "Wetterda|ten": every break but one after a space, or
// after a hyphen or slash that ends a part of a word (not one that begins it, "und -|maximum").
// An address has no words: it breaks where it must.
std::vector<QString> breaksInsideWords(const QString& text, const std::vector<QString>& lines) {
    std::vector<QString> breaks;
    qsizetype at = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (at < text.size() && text[at] == u'\n') {
            ++at;  // a new paragraph
        } else if (i > 0 && at > 0) {
            const QChar before = text[at - 1];
            const bool afterSpace = before.isSpace();
            const bool afterPart = (before == u'-' || before == QChar(0x2010) || before == u'/') &&
                                   at > 1 && text[at - 2].isLetterOrNumber();
            const bool beforeSpace = at < text.size() && text[at].isSpace();
            qsizetype start = at, end = at;
            while (start > 0 && !text[start - 1].isSpace()) --start;
            while (end < text.size() && !text[end].isSpace()) ++end;
            const bool address = text.mid(start, end - start).contains(u"://");
            const qsizetype from = std::max<qsizetype>(0, at - 12);
            if (!afterSpace && !afterPart && !beforeSpace && !address)
                breaks.push_back(text.mid(from, at - from) + u'|' + text.mid(at, 12));
        }
        at += lines[i].size();
    }
    return breaks;
}

// A row of labels side by side (the slider's), which must keep apart.
struct LabelRow {
    std::string what;
    std::vector<ShownText> labels;
};

std::string said(const QString& text) { return text.toStdString(); }

QRectF rectOf(const QWidget& widget, const QWidget& in) {
    return QRectF(widget.mapTo(&in, QPoint(0, 0)), QSizeF(widget.size()));
}

// A word-wrapped plain label's text laid out in its contents as the label lays it: the
// rectangle its lines take (a word longer than the line sticks out of it), and each line's
// part of the text.
QRectF wrappedTextRect(const QLabel& label, std::vector<QString>* lines = nullptr) {
    const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(),
                                                     -label.margin(), -label.margin());
    QTextLayout layout(label.text(), label.font());
    QTextOption option(label.alignment());
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = room.top();
    QRectF taken;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        line.setPosition(QPointF(room.left(), y));
        y += line.height();
        if (lines) lines->push_back(label.text().mid(line.textStart(), line.textLength()));
        const QRectF natural = line.naturalTextRect();
        // Centred text that is too wide sticks out at both sides.
        const double left = std::min(natural.left(), double(room.left()));
        taken = taken.united(
            QRectF(left, natural.top(), std::max(natural.width(), 1.0), natural.height()));
    }
    layout.endLayout();
    return taken;
}

// A label's text, in the coordinates of `in`.
ShownText labelText(const std::string& what, const QLabel& label, const QWidget& in) {
    const QPointF at = label.mapTo(&in, QPoint(0, 0));
    std::vector<QString> lines;
    ShownText text{what, label.text(), wrappedTextRect(label, &lines).translated(at),
                   QRectF(at, QSizeF(label.size()))};
    text.breaks = breaksInsideWords(label.text(), lines);
    return text;
}

// The wrapping label's lines, in the coordinates of `in`.
ShownText wrappingLabelText(const std::string& what, const app::WrappingLabel& label,
                            const QWidget& in) {
    const QPointF at = label.mapTo(&in, QPoint(0, 0));
    QRectF taken;
    QString shown;
    std::vector<QString> lines;
    for (const app::WrappingLabel::Line& line : label.lines(label.width())) {
        taken = taken.united(line.rect);
        shown += line.text;
        lines.push_back(line.text);
    }
    ShownText text{what, label.text(), taken.translated(at), QRectF(at, QSizeF(label.size()))};
    // The lines hold every letter, and break between words only.
    text.whole = QString(shown).remove(u' ').remove(u'\n') ==
                 QString(label.text()).remove(u' ').remove(u'\n');
    text.breaks = breaksInsideWords(label.text(), lines);
    return text;
}

// MARK: the root's frames

RootFrames rootFrames(const FitLayout& layout) {
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    app::DeviceTraits traits(layout.idiom);
    app::Storyboard storyboard;
    storyboard.setTraits(&traits);
    screens::registerScreens(storyboard);
    app::NubiglobeViewController root(windowtest::rootEnvironment(defaults, storyboard, traits));
    root.resize(layout.window);
    root.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    RootFrames frames;
    frames.window = root.size();
    frames.slider = root.slider()->size();
    frames.scenePanel = root.sceneViewController()->size();
    const QWidget* layers = root.layerViewController();
    frames.layerPanel = QRect(layers->mapTo(&root, QPoint(0, 0)), layers->size());
    return frames;
}

// MARK: the legend

std::vector<ShownText> legendTexts(const screens::StringLookup& strings, const RootFrames& frames) {
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    RgbaImage strip;
    strip.width = 64;
    strip.height = 1;
    strip.pixels.assign(64 * 4, 200);
    std::vector<HVLegendEntry> entries;
    for (const char* prm : {"temp", "wind", "prec", "cc", "pres", "temp_min_max", "temp_ss",
                            "prec_days", "prec_amount", "sun_hours", "storm"})
        entries.push_back({prm, strip, -40.0f, 40.0f});
    screens::LegendViewController legend(defaults, strings);
    legend.spectrumImages(entries, 0.0f, true);
    legend.viewDidLoad();
    std::vector<ShownText> texts;
    // The popover is never wider than the window (it scrolls down).
    texts.push_back({"the legend",
                     {},
                     QRectF(0, 0, legend.preferredContentSize().width(), 1),
                     QRectF(QPointF(), QSizeF(frames.window))});
    for (int row = 0; row < legend.numberOfRows(); ++row) {
        const screens::LegendCell& cell = *legend.cellForRow(row);
        const std::string where = "legend row " + std::to_string(row);
        const QRectF cellRect(QPointF(), QSizeF(cell.size()));
        const QRectF text = rectOf(*cell.textLabel(), cell);
        texts.push_back(labelText(where + " text", *cell.textLabel(), cell));
        texts.push_back({where + " text label", {}, text, cellRect});
        if (const QLabel* title = cell.titleLabel()) {
            texts.push_back(labelText(where + " title", *title, cell));
            // What follows the title begins below it.
            QRectF below = cellRect;
            below.setTop(rectOf(*title, cell).bottom());
            const QWidget* next =
                cell.stripView() ? static_cast<const QWidget*>(cell.stripView()) : cell.textLabel();
            texts.push_back({where + " below its title", {}, rectOf(*next, cell), below});
        }
        if (cell.stripView()) {
            QRectF below = cellRect;
            below.setTop(rectOf(*cell.stripView(), cell).bottom());
            texts.push_back({where + " text below its strip", {}, text, below});
        }
    }
    return texts;
}

// MARK: the slider

std::vector<LabelRow> sliderRows(const QLocale& locale, const FitLayout& layout,
                                 const RootFrames& frames, std::vector<Apart>& apart) {
    app::HVSlider slider;
    slider.resize(frames.slider);
    slider.show();
    QApplication::processEvents();
    // The knob's path, from the start to the end of the track, with its rim.
    const double knob = app::HVScrubSlider::kThumbWidth / 2.0 + 0.5;
    slider.setValue(0.0f);
    const QPointF first = slider.thumbCentre();
    slider.setValue(1.0f);
    const QPointF last = slider.thumbCentre();
    const QRectF path(first.x() - knob, first.y() - knob, last.x() - first.x() + 2 * knob,
                      2 * knob);
    app::SliderScaleFormats formats;
    formats.locale = locale;
    formats.timeZone = QTimeZone::utc();
    formats.longDayNames = layout.idiom == app::DeviceIdiom::Tablet;
    app::HVSliderAnnotations& view = *slider.annotationsView();
    view.setFormats(formats);
    QFont font;
    font.setPixelSize(10);
    const QFontMetricsF metrics(font);
    const QRectF frame(QPointF(), QSizeF(view.size()));
    std::vector<LabelRow> rows;
    // A forecast of three and of seven days from an early morning, and the climate's year.
    const double start =
        QDateTime(QDate(2026, 12, 14), QTime(5, 0), QTimeZone::utc()).toMSecsSinceEpoch() / 1000.0;
    const struct {
        const char* name;
        double days;
    } ranges[] = {{"3 days", 3}, {"7 days", 7}, {"a year", 365}};
    for (const auto& range : ranges) {
        app::HVSliderAnnotations fresh(&slider);
        fresh.setGeometry(view.geometry());
        fresh.setOffset(view.offset());
        fresh.setFormats(formats);
        fresh.setStartDate(start);
        fresh.setEndDate(start + range.days * 86400.0);
        const app::SliderScale scale = fresh.scale();
        std::map<double, LabelRow> byRow;
        for (const app::SliderScaleLabel& label : scale.labels) {
            LabelRow& row = byRow[label.y];
            row.what = std::string("slider over ") + range.name;
            row.labels.push_back(
                {row.what + " label", label.text,
                 QRectF(label.x, label.y, metrics.horizontalAdvance(label.text), metrics.height()),
                 frame});
        }
        for (auto& [y, row] : byRow) {
            for (const ShownText& label : row.labels)
                apart.push_back({label.what + " \"" + said(label.text) + "\" and the knob",
                                 label.drawn.translated(fresh.pos()), path});
            rows.push_back(std::move(row));
        }
        if (scale.kind == app::SliderScale::Kind::Year) {
            // Every month is named: the last tick too.
            EXPECT_EQ(scale.labels.size(), 12u) << range.name;
        }
    }
    return rows;
}

// MARK: message boxes

QMessageBox* shownMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

std::vector<ShownText> messageBoxTexts(const screens::StringLookup& strings,
                                       const FitLayout& layout) {
    QWidget window;
    window.resize(layout.window);
    window.move(0, 0);
    window.show();
    app::QtAlertPresenter alerts(&window);
    std::vector<ShownText> texts;
    const auto measure = [&](const std::string& what) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QMessageBox* box = shownMessageBox();
        EXPECT_NE(box, nullptr) << what;
        if (!box) return;
        const QRectF inside(QPointF(window.geometry().topLeft()), QSizeF(window.size()));
        texts.push_back({what, box->windowTitle(), QRectF(box->geometry()), inside});
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            if (const auto* wrapping = qobject_cast<const app::WrappingLabel*>(label))
                texts.push_back(wrappingLabelText(what + " text", *wrapping, *box));
            else
                texts.push_back(labelText(what + " text", *label, *box));
        }
        for (const QAbstractButton* button : box->buttons()) {
            const QRectF at = rectOf(*button, *box);
            texts.push_back({what + " button", button->text(),
                             QRectF(at.topLeft(), QSizeF(button->sizeHint())),
                             QRectF(QPointF(), QSizeF(box->size()))});
        }
        delete box;
    };
    // A hand-off to the sibling app: an address with nowhere to break a line.
    const QString url = QStringLiteral(
        "ombrelo://?location=eyJsYXQiOjUyLjUyLCJsb24iOjEzLjQwNSwibmFtZSI6IkJlcmxpbiJ9");
    alerts.showAlert(
        strings("No Web Browser"),
        platform::Localization::format(strings("No web browser could be opened for %@."), {url}),
        strings("OK"));
    measure("the no-browser box");
    alerts.showQuestion(strings("Rate nubiglobe"),
                        strings("If you like nubiglobe, please take a moment to rate it in the "
                                "store. Thank you for your support!"),
                        strings("Remind me later"),
                        {strings("Rate nubiglobe"), strings("No, thanks")}, {});
    measure("the rate question");
    return texts;
}

// MARK: the layer panel

std::vector<ShownText> layerTexts(const screens::StringLookup& strings, const FitLayout& layout,
                                  const RootFrames& frames, std::vector<Apart>& apart) {
    screenstest::FakeLayerPanel fake({layout.name, layout.idiom, frames.window, frames.layerPanel},
                                     strings);
    screens::LayerViewController& panel = *fake.panel;
    screenstest::FakeLayerMap& map = fake.map;

    std::vector<ShownText> texts;
    const auto measure = [&](const std::string& state) {
        fake.showWeather(map.weather);
        const screens::LayerStripView& strip = *panel.collectionView();
        const QRect indicator = strip.scrollIndicator()->geometry();
        for (int i = 0; i < strip.count(); ++i) {
            const std::string what = state + " item " + std::to_string(i);
            const QRect cell = strip.cellRect(i);
            // Across the strip, clear of its scroll indicator (along it, anywhere: the strip
            // scrolls).
            const double far = 1e6;
            const QRectF clear = strip.isVertical() ? QRectF(0, -far, indicator.left(), 2 * far)
                                                    : QRectF(-far, 0, 2 * far, indicator.top());
            texts.push_back({what, {}, QRectF(cell), clear});
            const QString title = strip.cellState(i).title;
            const QRectF box = screens::LayerStripView::titleRect(cell.size());
            const screens::FittedTitle fitted = screens::fitTitle(
                title, strip.cell(i)->font(), screens::LayerStripView::titlePixelSize(cell.size()),
                screens::LayerStripView::smallestTitlePixelSize(cell.size()), box.size().toSize());
            QFont font = strip.cell(i)->font();
            font.setPixelSize(fitted.pixelSize);
            const QFontMetricsF metrics(font);
            double widest = 0;
            for (const QString& line : fitted.lines)
                widest = std::max(widest, metrics.horizontalAdvance(line));
            ShownText shown{what + " title", title,
                            QRectF(box.center().x() - widest / 2, box.top(), widest,
                                   fitted.lines.size() * metrics.lineSpacing())
                                .translated(cell.topLeft()),
                            box.translated(cell.topLeft())};
            shown.whole = fitted.lines.join(u' ') == title;
            texts.push_back(shown);
        }
        const app::WrappingLabel& line = *panel.weatherLineLabel();
        if (!line.isHidden()) {
            // It may reach over the globe beside a thin panel, never out of the window.
            texts.push_back(wrappingLabelText(state + " weather line", line, fake.window));
            texts.push_back({state + " weather line in the window", line.text(),
                             rectOf(line, fake.window), QRectF(fake.window.rect())});
            const QRectF frame(panel.weatherLineFrame());
            apart.push_back(
                {state + " weather line and the strip", frame, QRectF(strip.geometry())});
            apart.push_back({state + " weather line and the close button", frame,
                             QRectF(panel.btnClose()->geometry())});
        }
    };
    measure("forecast");
    map.weather = WeatherDataState::Missing;
    measure("missing weather");
    map.weather = WeatherDataState::Loading;
    measure("loading weather");
    map.weather = WeatherDataState::Missing;
    map.webCamsTakenAway = true;
    map.webCamsAvailable = false;
    panel.updateLayers();
    measure("missing weather, webcams away");
    map.weather = WeatherDataState::Available;
    map.webCamsTakenAway = false;
    map.climateView = true;
    map.temperatureView = 1;
    panel.updateLayers();
    measure("climate");
    return texts;
}

// MARK: the scene strip

class FitSceneRoot final : public app::SceneViewControllerDelegate {
public:
    void sceneViewControllerShouldHide(app::ScenePanel&) override {}
    void sceneViewcontrollerSceneWithIndexWasSelected(app::ScenePanel&, int) override {}
};

// The scene panel's controls keep apart with no scene to a few, wherever the strip is
// scrolled: its close, edit and play buttons, the arrows that show where more scenes lie, and
// the part of each item in sight. Scrolled to its start, the strip shows its first item whole.
std::vector<Apart> sceneStripApart(const screens::StringLookup& strings, const FitLayout& layout,
                                   const RootFrames& frames) {
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    app::MapViewController map(defaults);
    map.viewDidLoad(std::make_unique<testsupport::FakeGlobeEngine>());
    app::DeviceTraits traits(layout.idiom);
    traits.windowDidResize(layout.window);
    screens::SceneViewController::Environment environment;
    environment.strings = strings;
    environment.images = screens::bundleImages();
    environment.traits = &traits;
    screens::SceneViewController panel(std::move(environment));
    FitSceneRoot root;
    panel.setDelegate(&root);
    panel.setMapViewController(&map);
    panel.resize(frames.scenePanel);
    panel.show();
    QApplication::processEvents();

    std::vector<Apart> apart;
    bool arrowsShown = false;
    for (int scenes = 0; scenes <= 4; ++scenes) {
        if (scenes > 0)
            map.sceneMgr()->createSceneAtViewRect({0, 40, 30, -20},
                                                  QStringLiteral("Scene %1").arg(scenes), 0, {});
        panel.mapViewDidLoad();  // the strip anew
        QApplication::processEvents();
        QScrollArea& strip = *panel.containerView();
        QScrollBar* along =
            panel.framesShown().vertical ? strip.verticalScrollBar() : strip.horizontalScrollBar();
        for (const int at :
             {along->minimum(), (along->minimum() + along->maximum()) / 2, along->maximum()}) {
            along->setValue(at);
            QApplication::processEvents();
            const std::string where = std::to_string(scenes) + " scenes, scrolled to " +
                                      std::to_string(at) + " of " +
                                      std::to_string(along->maximum()) + ": ";
            std::vector<std::pair<std::string, QRectF>> controls;
            for (const QToolButton* button :
                 {panel.closeButton(), panel.editButton(), panel.playButton(),
                  panel.moreBeforeButton(), panel.moreAfterButton()})
                if (button->isVisible()) {
                    arrowsShown = arrowsShown || button == panel.moreBeforeButton() ||
                                  button == panel.moreAfterButton();
                    controls.push_back({button == panel.moreBeforeButton() ? "the arrow back"
                                        : button == panel.moreAfterButton()
                                            ? "the arrow on"
                                            : "the button \"" + said(button->text()) + "\"",
                                        QRectF(button->geometry())});
                }
            const QRect inSight(strip.viewport()->mapTo(&panel, QPoint(0, 0)),
                                strip.viewport()->size());
            for (int i = 0; i < panel.numberOfItems(); ++i) {
                const screens::SceneItemView* item = panel.item(i);
                const QRect shown =
                    QRect(item->mapTo(&panel, QPoint(0, 0)), item->size()).intersected(inSight);
                if (!shown.isEmpty())
                    controls.push_back({item->isAddItem() ? std::string("the add item")
                                                          : "item " + std::to_string(i),
                                        QRectF(shown)});
                // At the start the first item shows whole, however short the strip.
                if (i == 0 && at == along->minimum())
                    EXPECT_EQ(shown.size(), item->size()) << where << "the first item";
            }
            for (size_t a = 0; a < controls.size(); ++a)
                for (size_t b = a + 1; b < controls.size(); ++b)
                    apart.push_back(
                        {"scene strip, " + where + controls[a].first + " and " + controls[b].first,
                         controls[a].second, controls[b].second});
        }
    }
    // Four scenes are more than any strip shows at once.
    EXPECT_TRUE(arrowsShown) << "the scene strip never scrolled";
    panel.setMapViewController(nullptr);
    return apart;
}

// MARK: the scene editor

class FitSceneTimer final : public screens::ScenePanelModel::Timer {
public:
    void start(double) override {}
    void stop() override {}
};

class FitSceneListener final : public screens::ScenePanelModel::Listener {
public:
    void sceneWithIndexWasSelected(int) override {}
};

std::vector<ShownText> sceneEditorTexts(const screens::StringLookup& strings) {
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    app::MapViewController map(defaults);
    map.viewDidLoad(std::make_unique<testsupport::FakeGlobeEngine>());
    // The name proposed for a first scene, and a long one of the user's.
    const QString proposed =
        platform::Localization::format(strings(screens::kNewSceneNameKey), {1});
    const QString longName = strings("TemperatureMinMax");
    for (const QString& title : {proposed, longName})
        map.sceneMgr()->createSceneAtViewRect({0, 40, 30, -20}, title, 0, {});
    FitSceneTimer timer;
    FitSceneListener listener;
    screens::ScenePanelModel model(timer, listener, strings);
    model.setMapViewController(&map);
    screens::EditScenesViewController editor(strings, [](const QString&) { return QImage(); });
    editor.setModel(&model);
    editor.resize(editor.preferredContentSize());
    editor.show();
    QApplication::processEvents();

    std::vector<ShownText> texts;
    for (int row = 0; row < editor.numberOfRows(); ++row) {
        editor.deleteButton(row)->click();
        QApplication::processEvents();
        EXPECT_NE(editor.deleteConfirmation(row), nullptr);
        const auto* field = qobject_cast<const screens::ElidedLineEdit*>(editor.titleField(row));
        EXPECT_NE(field, nullptr);
        if (!field) continue;
        const QString shown = field->displayedText();
        const QFontMetricsF metrics(field->font());
        const QRectF frame = field->textRect();
        ShownText name{
            "scene name " + std::to_string(row) + " beside the delete offer", field->text(),
            QRectF(frame.topLeft(), QSizeF(metrics.horizontalAdvance(shown), metrics.height())),
            frame};
        // Whole, or its start and an ellipsis.
        name.whole = shown == field->text() ||
                     (shown.endsWith(QChar(0x2026)) && field->text().startsWith(shown.chopped(1)));
        texts.push_back(name);
        // The "Delete" offered shows whole on its button.
        const QAbstractButton* offer = editor.deleteConfirmation(row);
        if (offer)
            texts.push_back(
                {"the delete offer", offer->text(),
                 QRectF(QPointF(),
                        QSizeF(offer->fontMetrics().horizontalAdvance(offer->text()), 1)),
                 QRectF(QPointF(), QSizeF(offer->size()))});
        editor.deleteButton(row)->click();  // taken back
        QApplication::processEvents();
    }
    return texts;
}

// MARK: the test

TEST(TextFit, EveryTextShowsWholeInItsFrameInEveryLanguageAndLayout) {
    windowtest::application();
    const std::string bundle = NUBI_SOURCE_DIR "/resources";
    const QStringList languages = platform::Localization::bundleLocalizations(bundle);
    ASSERT_EQ(languages.size(), 9);
    for (const FitLayout& layout : kFitLayouts) {
        const RootFrames frames = rootFrames(layout);
        for (const QString& language : languages) {
            SCOPED_TRACE(std::string(layout.name) + ", " + said(language));
            const auto table = std::make_shared<platform::Localization>(
                platform::Localization::loadTable(bundle, QStringLiteral("Localizable"), language));
            const screens::StringLookup strings = [table](const QString& key) {
                return table->localizedString(key);
            };
            std::vector<ShownText> texts;
            std::vector<Apart> apart = sceneStripApart(strings, layout, frames);
            for (auto part :
                 {legendTexts(strings, frames), messageBoxTexts(strings, layout),
                  layerTexts(strings, layout, frames, apart), sceneEditorTexts(strings)})
                texts.insert(texts.end(), part.begin(), part.end());
            std::vector<LabelRow> rows = sliderRows(QLocale(language), layout, frames, apart);
            for (const LabelRow& row : rows)
                texts.insert(texts.end(), row.labels.begin(), row.labels.end());

            for (const ShownText& text : texts) {
                // Half a pixel for the fonts' fractional advances.
                EXPECT_TRUE(text.frame.adjusted(-0.5, -0.5, 0.5, 0.5).contains(text.drawn))
                    << text.what << " \"" << said(text.text) << "\" takes " << text.drawn.x() << ","
                    << text.drawn.y() << " " << text.drawn.width() << "x" << text.drawn.height()
                    << " of " << text.frame.x() << "," << text.frame.y() << " "
                    << text.frame.width() << "x" << text.frame.height();
                EXPECT_TRUE(text.whole) << text.what << " \"" << said(text.text) << "\"";
                for (const QString& broken : text.breaks)
                    ADD_FAILURE() << text.what << " breaks inside a word: \"" << said(broken)
                                  << "\"";
            }
            for (const Apart& pair : apart)
                EXPECT_FALSE(pair.one.intersects(pair.other))
                    << pair.what << ": " << pair.one.x() << "," << pair.one.y() << " "
                    << pair.one.width() << "x" << pair.one.height() << " over " << pair.other.x()
                    << "," << pair.other.y() << " " << pair.other.width() << "x"
                    << pair.other.height();
            // Labels closer than a few points read as one word.
            for (const LabelRow& row : rows)
                for (size_t i = 1; i < row.labels.size(); ++i)
                    EXPECT_GE(row.labels[i].drawn.left() - row.labels[i - 1].drawn.right(), 4)
                        << row.what << ": \"" << said(row.labels[i - 1].text) << "\" runs into \""
                        << said(row.labels[i].text) << "\"";
        }
    }
}

}  // namespace
