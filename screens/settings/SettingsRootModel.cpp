/*
 * Turns a section number into a kind and answers every question by that kind, taking labels, items
 * and records from the settings menu. Numbers outside the list give nothing, zero or an empty
 * text, so callers need not check them first. A chosen row becomes a Detail: the record of the
 * screen, its title and, where the menu has a link for the record's ID, the address.
 */
#include "screens/settings/SettingsRootModel.h"

#include "screens/settings/HVTableSectionView.h"

namespace screens {

// The order here is the order on screen and fixes the section numbers: 0 is help, 1 the settings,
// 2 about.
SettingsRootModel::SettingsRootModel(const SettingsViewConfig& config, StringLookup strings)
    : config_(config), strings_(std::move(strings)), sections_{Help, Settings, About} {}

std::optional<SettingsRootModel::SectionKind> SettingsRootModel::kindOf(int section) const {
    if (section < 0 || section >= sections_.size()) return std::nullopt;
    return sections_[section];
}

// Null means a kind without an item list, which is the case for Suite; callers must handle it
// before using the pointer.
const QStringList* SettingsRootModel::itemsOf(SectionKind kind) const {
    switch (kind) {
        case Help:
            return &SettingsViewConfig::helpSectionItems();
        case Settings:
            return &SettingsViewConfig::settingsSectionItems();
        case About:
            return &SettingsViewConfig::aboutSectionItems();
        case System:
            return &SettingsViewConfig::systemSectionItems();
        case Suite:
            return nullptr;
    }
    return nullptr;
}

int SettingsRootModel::heightForHeaderInSection(int) const {
    return HVTableSectionView::heightForStyle(1);
}

std::optional<QString> SettingsRootModel::titleForHeaderInSection(int section) const {
    const auto kind = kindOf(section);
    if (!kind) return std::nullopt;
    switch (*kind) {
        case Help:
            return config_.helpSectionLabel();
        case Settings:
            return config_.settingsSectionLabel();
        case About:
            return config_.aboutSectionLabel();
        case System:
            return config_.systemSectionLabel();
        case Suite:
            return strings_(QStringLiteral("Suite"));
    }
    return std::nullopt;
}

int SettingsRootModel::numberOfRowsInSection(int section) const {
    const auto kind = kindOf(section);
    if (!kind) return 0;
    // Answered before itemsOf, whose null for this kind would be dereferenced below.
    if (*kind == Suite) return 2;
    return int(itemsOf(*kind)->size());
}

QString SettingsRootModel::labelForRow(int section, int row) const {
    const auto kind = kindOf(section);
    if (!kind) return {};
    const QStringList* items = itemsOf(*kind);
    if (!items || row < 0 || row >= items->size()) return {};
    return config_.labelForItem(items->at(row)).value_or(QString());
}

std::optional<SettingsRootModel::Detail> SettingsRootModel::didSelectRow(int section, int row) {
    // Stored before the checks, so a row that opens nothing is remembered too.
    currentIndexPath_ = {section, row};
    const auto kind = kindOf(section);
    if (!kind || row < 0 || row >= numberOfRowsInSection(section)) return std::nullopt;
    Detail detail;
    switch (*kind) {
        case Help:
            detail.config = config_.newVCConfigForHelpItemAtIndex(row);
            detail.navigationTitle = detail.config.title;
            break;
        case About:
            detail.config = config_.newVCConfigForAboutItemAtIndex(row);
            detail.navigationTitle = detail.config.title;
            break;
        case Settings:
            detail.config = config_.newVCConfigForSettingsItemAtIndex(row);
            detail.navigationTitle = config_.settingsSectionLabel();
            // Returns early: a settings screen is titled by its section and has no link looked up.
            return detail;
        case System:
        case Suite:
            return std::nullopt;
    }
    // Held in a local so that the iterator found in it stays valid while the address is read.
    const auto links = config_.itemURLLinks();
    // An ID without a link is no error; the request stays empty and the screen is opened without
    // an address.
    if (const auto link = links.find(detail.config.ID); link != links.end())
        detail.request = link->second;
    return detail;
}

}  // namespace screens
