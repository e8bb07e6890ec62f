#pragma once
// The legend as the root screen opens it from the storyboard ("legendInfoViewController"):
// the legend table in a screen of the size the table asks for.
#include <QPointer>

#include "app/presentation/ViewController.h"
#include "app/root/RootScreens.h"
#include "screens/legends/LegendViewController.h"

namespace screens {

class LegendInfoViewController : public app::ViewController, public app::LegendScreen {
    Q_OBJECT
public:
    LegendInfoViewController(const platform::UserDefaults& defaults, StringLookup strings);

    // Fills the table at once: the root shows the screen right after.
    void spectrumImages(std::vector<HVLegendEntry> entries, float heightLevel,
                        bool showFooter) override;
    QSize preferredContentSize() const override;
    // The popover takes the size hint: the table's size.
    QSize sizeHint() const override { return preferredContentSize(); }
    LegendViewController* legend() const { return legend_; }

private:
    QPointer<LegendViewController> legend_;
};

}  // namespace screens
