#include "screens/scenes/EditScenesViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/ElidedLineEdit.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/ScenePanelModel.h"
#include "screens/table/TableViewCell.h"

namespace screens {

namespace {
constexpr int kRowHeight = 52;
constexpr int kEditorWidth = 360;
constexpr int kVisibleRows = 6;
// Narrower than this, a row's name gives its neighbours' room a use.
constexpr int kLeastNameWidth = 120;
const QString kCellIdentifier = QStringLiteral("cellIdentifier");
const QColor kDisabledGlyph(100, 100, 100);
}  // namespace

// A scene's row: its thumbnail, its title to rename, and its buttons. It stands for the scene
// it was last given; a row taken back by the table (or sliding out) speaks no more.
class SceneEditCell : public TableViewCell {
public:
    explicit SceneEditCell(const StringLookup& strings) : TableViewCell(kCellIdentifier) {
        thumb = new QLabel(this);
        // Squeezed by the delete offer, a long name ends in an ellipsis.
        title = new ElidedLineEdit(this);
        refresh = new QToolButton(this);
        refresh->setText(QStringLiteral("\u21bb"));
        refresh->setToolTip(strings ? strings(QStringLiteral("Refresh")) : QString());
        up = new QToolButton(this);
        // Triangles of the font, not the style's arrows: those are small and drawn translucent.
        up->setText(QStringLiteral("\u25b2"));
        down = new QToolButton(this);
        down->setText(QStringLiteral("\u25bc"));
        // The platform's light buttons; disabled (the first row's up, the last row's down),
        // their glyph is a grey that still reads on the light button.
        for (QToolButton* button : {refresh, up, down}) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::Disabled, QPalette::ButtonText, kDisabledGlyph);
            button->setPalette(palette);
        }
        for (QWidget* item : {static_cast<QWidget*>(thumb), static_cast<QWidget*>(title),
                              static_cast<QWidget*>(refresh), static_cast<QWidget*>(up),
                              static_cast<QWidget*>(down)})
            contentLayout()->addWidget(item);
        contentLayout()->setStretchFactor(title, 1);
    }

    void showScene(const app::PluviScenePtr& shown, int index, int count,
                   const ImageLookup& images) {
        scene = shown;
        thumb->setPixmap(QPixmap::fromImage(discThumbnail(scene->image(), images, 40)));
        title->setText(scene->title().value_or(QString()));
        up->setEnabled(index > 0);
        down->setEnabled(index + 1 < count);
        silence(false);
    }
    // A focused title field that hides ends its editing, which must not rename anything once
    // the row no longer stands for its scene.
    void silence(bool silent) {
        for (QObject* control : {static_cast<QObject*>(title), static_cast<QObject*>(refresh),
                                 static_cast<QObject*>(up), static_cast<QObject*>(down)})
            control->blockSignals(silent);
    }
    void prepareForReuse() override {
        silence(true);
        scene.reset();
    }

    app::PluviScenePtr scene;
    QLabel* thumb;
    ElidedLineEdit* title;
    QToolButton *refresh, *up, *down;

protected:
    // Squeezed by the delete offer (whose press is the only one the row takes then), the row
    // gives its buttons' room to the name, as the move controls give way on the platform.
    void resizeEvent(QResizeEvent* event) override {
        TableViewCell::resizeEvent(event);
        const bool shown = !refresh->isHidden();
        int buttons = 0;
        for (QToolButton* button : {refresh, up, down})
            buttons += button->sizeHint().width() + contentLayout()->spacing();
        const int nameWithButtons = title->width() - (shown ? 0 : buttons);
        const bool roomy = nameWithButtons >= kLeastNameWidth;
        if (roomy != shown)
            for (QToolButton* button : {refresh, up, down}) button->setVisible(roomy);
    }
};

EditScenesViewController::EditScenesViewController(StringLookup strings, ImageLookup images,
                                                   QWidget* parent)
    : app::ViewController(parent),
      strings_(std::move(strings)),
      images_(std::move(images)),
      table_(new TableView(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    table_->setRowHeight(kRowHeight);
    table_->setSeparatorColor(QColor(255, 255, 255, 40));
    table_->setDeleteConfirmationTitle(strings_ ? strings_(QStringLiteral("Delete"))
                                                : QStringLiteral("Delete"));
    table_->setDataSource(this);
    table_->setEditing(true, false);
    column->addWidget(table_);
    const QString title = strings_ ? strings_(QStringLiteral("Scenes")) : QStringLiteral("Scenes");
    setNavigationItem({title, nullptr, nullptr});
}

void EditScenesViewController::setModel(ScenePanelModel* model) {
    model_ = model;
    reloadData();
}

void EditScenesViewController::commitPendingEdits() {
    if (!model_) return;
    // Collected first: a rename saves and reads the list again.
    std::vector<std::pair<app::PluviScenePtr, QString>> typed;
    for (const Row& row : rows_)
        if (row.cell && row.cell->title->isModified() &&
            row.scene->title() != row.cell->title->text())
            typed.emplace_back(row.scene, row.cell->title->text());
    for (const auto& [scene, title] : typed) model_->renameScene(scene, title);
}

void EditScenesViewController::editScene(const app::PluviScenePtr& scene,
                                         const std::function<void(int row)>& edit) {
    if (!model_ || !scene) return;
    commitPendingEdits();
    const int row = model_->indexOfScene(scene);
    if (row >= 0) edit(row);
}

bool EditScenesViewController::refreshRowsInPlace() {
    const int count = model_ ? model_->sceneCount() : 0;
    if (count != numberOfRows() || table_->numberOfRowsInSection(0) != count) return false;
    for (int i = 0; i < count; ++i)
        if (model_->scene(i) != rows_[size_t(i)].scene) return false;
    for (int i = 0; i < count; ++i) {
        SceneEditCell* cell = rows_[size_t(i)].cell;
        if (!cell) continue;
        cell->thumb->setPixmap(
            QPixmap::fromImage(discThumbnail(cell->scene->image(), images_, 40)));
        cell->up->setEnabled(i > 0);
        cell->down->setEnabled(i + 1 < count);
        // A title being typed stays as typed.
        const QString title = cell->scene->title().value_or(QString());
        if (!cell->title->hasFocus() && cell->title->text() != title) cell->title->setText(title);
    }
    return true;
}

void EditScenesViewController::reloadData() {
    // The same scenes in the same order (a rename, a refresh): the rows stay, with the focus
    // and a press in progress on one of their buttons.
    if (refreshRowsInPlace()) return;
    // This may run inside a signal of a row's control: rows are silenced and taken back by the
    // table, never deleted here.
    for (Row& row : rows_)
        if (row.cell) row.cell->silence(true);
    rows_.clear();
    const int count = model_ ? model_->sceneCount() : 0;
    for (int i = 0; i < count; ++i) rows_.push_back({model_->scene(i), nullptr});
    table_->reloadData();
}

int EditScenesViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    return numberOfRows();
}

TableViewCell* EditScenesViewController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                        IndexPath indexPath) {
    if (indexPath.row < 0 || indexPath.row >= numberOfRows()) return nullptr;
    auto* cell =
        static_cast<SceneEditCell*>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = new SceneEditCell(strings_);
        // The buttons act on the row's scene where it stands when pressed.
        connect(cell->refresh, &QToolButton::clicked, this,
                [this, cell] { editScene(cell->scene, [this](int r) { model_->refreshRow(r); }); });
        connect(cell->up, &QToolButton::clicked, this, [this, cell] {
            editScene(cell->scene, [this](int r) {
                if (r > 0) model_->moveRow(r, r - 1);
            });
        });
        connect(cell->down, &QToolButton::clicked, this, [this, cell] {
            editScene(cell->scene, [this](int r) { model_->moveRow(r, r + 1); });
        });
        connect(cell->title, &QLineEdit::editingFinished, this, [this, cell] {
            if (model_ && cell->scene && cell->scene->title() != cell->title->text())
                model_->renameScene(cell->scene, cell->title->text());
        });
    }
    Row& row = rows_[size_t(indexPath.row)];
    cell->showScene(row.scene, indexPath.row, numberOfRows(), images_);
    row.cell = cell;
    return cell;
}

void EditScenesViewController::tableViewCommitDeleteForRowAtIndexPath(TableView& tableView,
                                                                      IndexPath indexPath) {
    if (!model_ || indexPath.row < 0 || indexPath.row >= numberOfRows()) return;
    const app::PluviScenePtr scene = rows_[size_t(indexPath.row)].scene;
    editScene(scene, [&](int r) {
        // The row slides out; the list then reads the same scenes and keeps the other rows.
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].scene != scene) continue;
            if (rows_[i].cell) rows_[i].cell->prepareForReuse();
            rows_.erase(rows_.begin() + std::ptrdiff_t(i));
            tableView.deleteRowsAtIndexPaths({{0, int(i)}}, true);
            break;
        }
        model_->deleteRow(r);
    });
}

SceneEditCell* EditScenesViewController::cellAt(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[size_t(row)].cell.data() : nullptr;
}

QLineEdit* EditScenesViewController::titleField(int row) const {
    SceneEditCell* cell = cellAt(row);
    return cell ? cell->title : nullptr;
}
QAbstractButton* EditScenesViewController::deleteButton(int row) const {
    return table_->deleteControlForRow({0, row});
}
QAbstractButton* EditScenesViewController::deleteConfirmation(int row) const {
    return table_->deleteConfirmationForRow({0, row});
}
QToolButton* EditScenesViewController::refreshButton(int row) const {
    SceneEditCell* cell = cellAt(row);
    return cell ? cell->refresh : nullptr;
}
QToolButton* EditScenesViewController::moveUpButton(int row) const {
    SceneEditCell* cell = cellAt(row);
    return cell ? cell->up : nullptr;
}
QToolButton* EditScenesViewController::moveDownButton(int row) const {
    SceneEditCell* cell = cellAt(row);
    return cell ? cell->down : nullptr;
}

QSize EditScenesViewController::preferredContentSize() const {
    const int rows = std::max(1, std::min(kVisibleRows, numberOfRows()));
    return QSize(kEditorWidth, 16 + rows * kRowHeight);
}

}  // namespace screens
