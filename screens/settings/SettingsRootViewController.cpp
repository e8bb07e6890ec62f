/*
 * Shows the root model in a table and turns a chosen row into a pushed screen. The table asks this
 * object, which passes each question on to the model. On a press the model names the screen, the
 * record makes it, and its titles and address are set before the navigation stack takes it over.
 * The table marks the pressed row, and the mark is removed when this screen is shown again.
 */
#include "screens/settings/SettingsRootViewController.h"

#include <QVBoxLayout>

#include "app/presentation/NavigationStack.h"
#include "screens/web/GenericWebViewController.h"

namespace screens {

SettingsRootViewController::SettingsRootViewController(const SettingsViewConfig& config,
                                                       StringLookup strings, QWidget* parent)
    : app::ViewController(parent),
      model_(config, strings),
      tableView_(new SettingsTableView(this)) {
    // The model received a copy of the lookup, so it can still be called here; it must be set, as
    // there is no fallback.
    setNavigationItem({strings(QStringLiteral("Settings")), nullptr, nullptr});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);
    // Loads the rows at once from model_, which is already built at this point.
    tableView_->setDataSource(this);
}

app::NavigationStack* SettingsRootViewController::navigationController() const {
    // Looks the stack up through the parents on each call instead of storing it, since the screen
    // may be put into one after it was made.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* stack = qobject_cast<app::NavigationStack*>(w)) return stack;
    return nullptr;
}

void SettingsRootViewController::showEvent(QShowEvent* event) {
    // Back from a detail screen: the row that opened it is no longer marked.
    if (const auto selected = tableView_->indexPathForSelectedRow())
        tableView_->deselectRowAtIndexPath(*selected);
    app::ViewController::showEvent(event);
}

int SettingsRootViewController::numberOfSections() const { return model_.numberOfSections(); }

int SettingsRootViewController::numberOfRowsInSection(int section) const {
    return model_.numberOfRowsInSection(section);
}

int SettingsRootViewController::heightForHeaderInSection(int section) const {
    return model_.heightForHeaderInSection(section);
}

QString SettingsRootViewController::titleForHeaderInSection(int section) const {
    return model_.titleForHeaderInSection(section).value_or(QString());
}

TableCellContent SettingsRootViewController::cellForRowAtIndexPath(IndexPath indexPath) const {
    return {model_.labelForRow(indexPath.section, indexPath.row), QString()};
}

void SettingsRootViewController::didSelectRowAtIndexPath(IndexPath indexPath) {
    const auto detail = model_.didSelectRow(indexPath.section, indexPath.row);
    if (!detail) return;
    std::unique_ptr<app::ViewController> screen = detail->config.makeViewController();
    app::NavigationStack* stack = navigationController();
    // Without a stack the new screen is simply destroyed here, as the unique_ptr still owns it.
    if (!screen || !stack) return;
    // Only the title is replaced; the rest of the screen's own navigation item is kept.
    app::NavigationItem item = screen->navigationItem();
    item.title = detail->navigationTitle;
    screen->setNavigationItem(item);
    // Only the page viewer takes a title of its own and an address; other screens are pushed as
    // they were made.
    if (auto* page = qobject_cast<GenericWebViewController*>(screen.get())) {
        page->setTitle(detail->config.title);
        if (detail->request) page->setCurrentRequest(*detail->request);
    }
    stack->pushViewController(std::move(screen));
}

}  // namespace screens
