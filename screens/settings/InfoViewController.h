#pragma once
// The information screen of the imprint item: the app's name and version, who publishes it,
// where its maps come from, and a button that opens the sibling product's web site in the
// system's browser.
#include <QUrl>
#include <functional>

#include "app/presentation/ViewController.h"
#include "screens/StringLookup.h"

class QLabel;
class QPushButton;

namespace screens {

class InfoViewController : public app::ViewController {
    Q_OBJECT
public:
    // The layout it is made with.
    static constexpr char kNib[] = "InfoView";

    struct Environment {
        StringLookup strings;                      // null: the keys as they are
        QString version;                           // the bundle's version string
        QUrl siteURL;                              // the sibling product's home page
        std::function<void(const QUrl&)> openURL;  // null: the system's browser
    };

    explicit InfoViewController(Environment environment, QWidget* parent = nullptr);

    QLabel* version() const { return version_; }
    QPushButton* siteButton() const { return siteButton_; }

    // The site button: the home page opens in the browser, leaving the screen as it is.
    void siteButtonPressed();
    // Closes the screen when it was presented: asks whoever presented it.
    void dissmiss() { emit dismissRequested(); }

signals:
    void dismissRequested();

private:
    QUrl siteURL_;
    std::function<void(const QUrl&)> openURL_;
    QLabel* version_;
    QPushButton* siteButton_;
};

}  // namespace screens
