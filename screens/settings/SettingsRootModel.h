#pragma once
// What the settings root screen shows and does, without widgets: its sections (help, program
// settings, about), their headers and rows from the settings menu, and for a chosen row the
// detail screen to make, the title it gets in the navigation bar and, for a page, the address
// it loads.
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "screens/settings/HVViewControllerConfig.h"
#include "screens/settings/SettingsViewConfig.h"

namespace screens {

class SettingsRootModel {
public:
    // Section kinds. The screen shows help, settings and about; the other two are known but
    // never listed.
    enum SectionKind { Help, Settings, About, System, Suite };

    struct Detail {
        HVViewControllerConfig config;
        QString navigationTitle;      // the record's title; the section's label for the settings
        std::optional<QUrl> request;  // the page of a page item
    };

    // `config` and `strings` outlive the model.
    SettingsRootModel(const SettingsViewConfig& config, StringLookup strings);

    const QList<SectionKind>& sections() const { return sections_; }
    int numberOfSections() const { return int(sections_.size()); }
    // 40 points for every section.
    int heightForHeaderInSection(int section) const;
    // Nothing for a section outside the list.
    std::optional<QString> titleForHeaderInSection(int section) const;
    int numberOfRowsInSection(int section) const;
    // The label of the item at the row (empty for a row without one).
    QString labelForRow(int section, int row) const;
    // What a press on the row opens; nothing for a row that opens nothing. Remembers the row.
    std::optional<Detail> didSelectRow(int section, int row);
    std::optional<std::pair<int, int>> currentIndexPath() const { return currentIndexPath_; }

private:
    std::optional<SectionKind> kindOf(int section) const;
    const QStringList* itemsOf(SectionKind kind) const;

    const SettingsViewConfig& config_;
    StringLookup strings_;
    QList<SectionKind> sections_;
    std::optional<std::pair<int, int>> currentIndexPath_;
};

}  // namespace screens
