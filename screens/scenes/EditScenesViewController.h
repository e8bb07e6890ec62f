#pragma once
// The edit table of the saved scenes, in a popover: the shared table view in editing mode, one
// row per scene with its thumbnail, its title to rename, and buttons to move it up or down and
// refresh it from the current view. A delete asks first, as in every table: the row's delete
// control offers a "Delete" button, and only that deletes. Every edit goes to the panel's
// model, which saves it at once.
//
// A row stands for its scene, not for a place in the list: a title being typed is committed to
// its own scene before another row's button changes the list, and the rows of a list read
// again no longer speak.
#include <QPointer>
#include <functional>
#include <vector>

#include "app/presentation/ViewController.h"
#include "app/scenes/PluviScene.h"
#include "screens/BundleImages.h"
#include "screens/StringLookup.h"
#include "screens/table/TableView.h"

class QAbstractButton;
class QLineEdit;
class QToolButton;

namespace screens {

class ScenePanelModel;
class SceneEditCell;

class EditScenesViewController : public app::ViewController, private TableViewDataSource {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "EditScenesViewController";

    EditScenesViewController(StringLookup strings, ImageLookup images, QWidget* parent = nullptr);

    // The model whose scenes the table shows and edits (it outlives the table).
    void setModel(ScenePanelModel* model);
    // Reads the scenes again.
    void reloadData();
    // Renames the scenes whose titles were typed and not yet committed.
    void commitPendingEdits();

    int numberOfRows() const { return int(rows_.size()); }
    // A row's controls (null beyond the rows).
    QLineEdit* titleField(int row) const;
    // The row's delete control, and the "Delete" button it offers (null until offered).
    QAbstractButton* deleteButton(int row) const;
    QAbstractButton* deleteConfirmation(int row) const;
    QToolButton* refreshButton(int row) const;
    QToolButton* moveUpButton(int row) const;
    QToolButton* moveDownButton(int row) const;

    QSize preferredContentSize() const override;
    // The popover sizes itself by this: the table alone would ask for little.
    QSize sizeHint() const override { return preferredContentSize(); }
    TableView* tableView() const { return table_; }

private:
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& tableView,
                                                  IndexPath indexPath) override;
    bool tableViewCanEditRowAtIndexPath(TableView&, IndexPath) override { return true; }
    void tableViewCommitDeleteForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;

    // Shows the scenes' titles and pictures in the rows when the rows stand for the same scenes
    // in the same order; answers whether they do.
    bool refreshRowsInPlace();
    // The cell the table made for a row (null beyond the rows or before it was asked for).
    SceneEditCell* cellAt(int row) const;
    // Runs `edit` on the row of `scene` as it stands once the typed titles are committed.
    void editScene(const app::PluviScenePtr& scene, const std::function<void(int row)>& edit);

    struct Row {
        app::PluviScenePtr scene;
        QPointer<SceneEditCell> cell;  // set once the table asked for the row
    };

    ScenePanelModel* model_ = nullptr;
    StringLookup strings_;
    ImageLookup images_;
    TableView* table_;
    std::vector<Row> rows_;
};

}  // namespace screens
