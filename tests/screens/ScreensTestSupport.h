#pragma once
// What the screen tests share: the widgets application on the offscreen platform, settings in
// a folder of their own, the app's English texts, and a widget's pixels for golden images.
#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "screens/StringLookup.h"
#include "tests/app/AppTestSupport.h"

namespace screenstest {

inline QApplication& widgetsApp() { return apptest::widgetsApp(); }

// User defaults in a temporary folder, removed with the object.
struct TempDefaults {
    QTemporaryDir dir;
    std::unique_ptr<platform::UserDefaults> defaults =
        std::make_unique<platform::UserDefaults>(dir.filePath("defaults.plist").toStdString());
    platform::UserDefaults& operator*() { return *defaults; }
    platform::UserDefaults* operator->() { return defaults.get(); }
};

// The default locale set to `locale` while the object lives (unit labels and decimal
// separators follow it).
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(saved_); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    QLocale saved_;
};

// The app bundle's English table.
inline screens::StringLookup appStrings() {
    static const platform::Localization table =
        platform::Localization::loadTable(NUBI_SOURCE_DIR "/resources");
    return [](const QString& key) { return table.localizedString(key); };
}

// The widget drawn as it would be on screen, RGBA bytes top row first.
inline QImage renderedRgba(QWidget& widget) {
    widget.show();
    QApplication::processEvents();
    return widget.grab().toImage().convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace screenstest
