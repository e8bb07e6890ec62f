/*
 * Shows a column of localised texts, the version and a flat button that hands the site address to
 * an opener function. The constructor settles the fallbacks for a missing lookup or opener, so the
 * later code calls both without checking. The address and opener are kept for the button; the
 * lookup is used only during construction.
 */
#include "screens/settings/InfoViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/links/DesktopURLs.h"
#include "screens/settings/SettingsTableView.h"

namespace screens {

namespace {

// The static texts (localisation keys).
constexpr char kProductName[] = "Nubiglobe";
// The text doubles as its lookup key, so rewording it also changes what the lookup is asked for.
constexpr char kDescription[] =
    "The weather of the whole world on a 3-D globe, hour by hour for the days ahead.";
constexpr char kPublisher[] = "Published by the makers of Ombrelo.";
constexpr char kMapSources[] = "Borders and coast lines: Natural Earth (public domain).";
constexpr char kSiteButton[] = "Visit our Website";

// The scale multiplies the label's default size: with a 10-point default, 1.8 gives 18 points. The
// parent owns the label, so callers may drop the pointer.
QLabel* textLabel(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

InfoViewController::InfoViewController(Environment environment, QWidget* parent)
    : app::ViewController(parent),
      siteURL_(std::move(environment.siteURL)),
      openURL_(std::move(environment.openURL)) {
    // Only the address and opener were moved out of the environment above, so its lookup and
    // version are still intact here.
    const StringLookup strings =
        environment.strings ? environment.strings : [](const QString& key) { return key; };
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SettingsTableView::backgroundColor());
    // The labels inherit this dark text colour, which keeps them independent of the system's own
    // palette.
    palette.setColor(QPalette::WindowText, QColor(30, 30, 30));
    // The system's tint on the button.
    palette.setColor(QPalette::ButtonText, QColor(0, 122, 255));
    setPalette(palette);
    // Must be filled in before a click can arrive, because calling an empty std::function throws.
    if (!openURL_) openURL_ = [](const QUrl& url) { app::openURLInBrowser(url); };

    // The version is shown as given, without a lookup.
    version_ = textLabel(environment.version, this);
    siteButton_ = new QPushButton(strings(QString::fromUtf8(kSiteButton)), this);
    siteButton_->setFlat(true);
    connect(siteButton_, &QPushButton::clicked, this, [this] { siteButtonPressed(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(textLabel(strings(QString::fromUtf8(kProductName)), this, 1.8, true));
    column->addWidget(version_);
    column->addSpacing(12);
    column->addWidget(textLabel(strings(QString::fromUtf8(kDescription)), this));
    column->addSpacing(12);
    column->addWidget(textLabel(strings(QString::fromUtf8(kPublisher)), this));
    column->addWidget(textLabel(strings(QString::fromUtf8(kMapSources)), this, 0.9));
    column->addSpacing(12);
    column->addWidget(siteButton_, 0, Qt::AlignHCenter);
    // Takes the leftover height, so the texts stay together at the top.
    column->addStretch(1);
}

void InfoViewController::siteButtonPressed() {
    // A default-constructed QUrl is invalid, so without an address the button does nothing.
    if (siteURL_.isValid()) openURL_(siteURL_);
}

}  // namespace screens
