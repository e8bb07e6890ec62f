#pragma once
// A row of the place search results: the place's name over its province and country, and an
// accessory (the add-favourite button). The row's highlight is passed on to its accessory, as
// the platform passes it to a row's subviews; the HVButton ignores it.
#include <QLabel>

#include "screens/table/TableViewCell.h"

namespace screens {

class SearchResultCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "SearchResultCell";

    explicit SearchResultCell(QWidget* parent = nullptr);

    QLabel* textLabel() const { return textLabel_; }
    QLabel* detailTextLabel() const { return detailTextLabel_; }

    void setHighlighted(bool highlighted) override;

private:
    QLabel* textLabel_;
    QLabel* detailTextLabel_;
};

}  // namespace screens
