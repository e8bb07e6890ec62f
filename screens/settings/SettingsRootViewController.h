#pragma once
// The settings root screen: the grouped table of help and information pages, the program
// settings and the "about" pages. A chosen row's screen, made from the settings menu's record,
// is pushed onto the navigation stack the root screen shows in: the web page viewer for a page,
// the information screen for the imprint, the units screen (titled "Program Settings") for the
// units. The root controller opens it in a navigation stack with Done, whose press closes it.
#include "app/presentation/ViewController.h"
#include "screens/StringLookup.h"
#include "screens/settings/SettingsRootModel.h"
#include "screens/settings/SettingsTableView.h"

namespace app {
class NavigationStack;
}

namespace screens {

class SettingsRootViewController : public app::ViewController, private SettingsTableDataSource {
    Q_OBJECT
public:
    // `config` outlives the screen.
    SettingsRootViewController(const SettingsViewConfig& config, StringLookup strings,
                               QWidget* parent = nullptr);

    SettingsTableView* tableView() const { return tableView_; }
    const SettingsRootModel& model() const { return model_; }
    // The stack the screen shows in (null when none).
    app::NavigationStack* navigationController() const;

    // Closes the screen: asks whoever presented it.
    void dismiss() { emit dismissRequested(); }

signals:
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int numberOfSections() const override;
    int numberOfRowsInSection(int section) const override;
    int heightForHeaderInSection(int section) const override;
    QString titleForHeaderInSection(int section) const override;
    TableCellContent cellForRowAtIndexPath(IndexPath indexPath) const override;
    void didSelectRowAtIndexPath(IndexPath indexPath) override;

    SettingsRootModel model_;
    SettingsTableView* tableView_;
};

}  // namespace screens
