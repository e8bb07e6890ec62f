#pragma once
// The edit table of the saved scenes, in a popover: one row per scene with its thumbnail, its
// title to rename, and buttons to delete it, move it up or down and refresh it from the
// current view. Every edit goes to the panel's model, which saves it at once.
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

class QLabel;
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
    // Renames the scenes whose titles were typed and not yet committed.
    void commitPendingEdits();

    int numberOfRows() const { return int(rows_.size()); }
    // A row's controls (null beyond the rows).
    QLineEdit* titleField(int row) const;
    QToolButton* deleteButton(int row) const;
    QToolButton* refreshButton(int row) const;
    QToolButton* moveUpButton(int row) const;
    QToolButton* moveDownButton(int row) const;

    QSize preferredContentSize() const override;

private:
    // Shows the scenes' titles and pictures in the rows when the rows stand for the same scenes
    // in the same order; answers whether they do.
    bool refreshRowsInPlace();
    // Runs `edit` on the row of `scene` as it stands once the typed titles are committed.
    void editScene(const app::PluviScenePtr& scene, const std::function<void(int row)>& edit);

    struct Row {
        app::PluviScenePtr scene;
        QWidget* widget;
        QLabel* thumb;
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
