#pragma once
// The small screen the connection issue button opens: a fixed title and explanation that the
// weather data could not be downloaded. On a tablet it shows in a popover, whose chrome shows
// through its clear background; on a phone it has a dark background of its own.
#include <QWidget>

#include "app/presentation/ViewController.h"
#include "app/root/RootScreens.h"
#include "screens/StringLookup.h"

class QLabel;

namespace screens {

// The root opens it by app::kConnectionIssueViewController.

// The texts: localisation keys, the English text.
inline constexpr char kConnectionIssueTitle[] = "Network Connection Issue";
inline constexpr char kConnectionIssueDescription[] =
    "Data download failed. Please check your internet connection";

class ConnectionIssueViewController : public app::ViewController {
    Q_OBJECT
public:
    struct Environment {
        StringLookup strings;  // empty: the keys as they are
        bool isTablet = true;
    };

    explicit ConnectionIssueViewController(Environment environment, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }

    QSize sizeHint() const override;

private:
    void viewDidLoad(const Environment& environment);

    QLabel* titleLabel_;
    QLabel* descriptionLabel_;
};

}  // namespace screens
