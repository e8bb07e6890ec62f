#pragma once
// The edit table of the saved scenes, in a popover: one row per scene with its thumbnail, its
// title to rename, and buttons to delete it, move it up or down and refresh it from the
// current view. Every edit goes to the panel's model, which saves it at once.
#include <QPointer>
#include <vector>

#include "app/presentation/ViewController.h"
#include "screens/BundleImages.h"
#include "screens/StringLookup.h"

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace screens {

class ScenePanelModel;

class EditScenesViewController : public app::ViewController {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "EditScenesViewController";

    EditScenesViewController(StringLookup strings, ImageLookup images, QWidget* parent = nullptr);

    // The model whose scenes the table shows and edits (it outlives the table).
    void setModel(ScenePanelModel* model);
    // Reads the scenes again.
    void reloadData();

    int numberOfRows() const { return int(rows_.size()); }
    // A row's controls (null beyond the rows).
    QLineEdit* titleField(int row) const;
    QToolButton* deleteButton(int row) const;
    QToolButton* refreshButton(int row) const;
    QToolButton* moveUpButton(int row) const;
    QToolButton* moveDownButton(int row) const;

    QSize preferredContentSize() const override;

private:
    struct Row {
        QWidget* widget;
        QLineEdit* title;
        QToolButton *remove, *refresh, *up, *down;
    };

    ScenePanelModel* model_ = nullptr;
    StringLookup strings_;
    ImageLookup images_;
    QVBoxLayout* rowsLayout_;
    std::vector<Row> rows_;
};

}  // namespace screens
