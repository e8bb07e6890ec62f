#include "screens/scenes/EditScenesViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/ScenePanelModel.h"

namespace screens {

namespace {
constexpr int kRowHeight = 52;
constexpr int kWidth = 360;
constexpr int kVisibleRows = 6;
}  // namespace

EditScenesViewController::EditScenesViewController(StringLookup strings, ImageLookup images,
                                                   QWidget* parent)
    : app::ViewController(parent), strings_(std::move(strings)), images_(std::move(images)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget(scroll);
    inner->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(inner);
    rowsLayout_->setContentsMargins(8, 8, 8, 8);
    rowsLayout_->setSpacing(4);
    rowsLayout_->addStretch();  // no empty rows below the scenes
    scroll->setWidget(inner);
    column->addWidget(scroll);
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
        if (row.title->isModified() && row.scene->title() != row.title->text())
            typed.emplace_back(row.scene, row.title->text());
    for (const auto& [scene, title] : typed) model_->renameScene(scene, title);
}

void EditScenesViewController::editScene(const app::PluviScenePtr& scene,
                                         const std::function<void(int row)>& edit) {
    if (!model_) return;
    commitPendingEdits();
    const int row = model_->indexOfScene(scene);
    if (row >= 0) edit(row);
}

bool EditScenesViewController::refreshRowsInPlace() {
    const int count = model_ ? model_->sceneCount() : 0;
    if (count != numberOfRows()) return false;
    for (int i = 0; i < count; ++i)
        if (model_->scene(i) != rows_[size_t(i)].scene) return false;
    for (Row& row : rows_) {
        row.thumb->setPixmap(QPixmap::fromImage(discThumbnail(row.scene->image(), images_, 40)));
        // A title being typed stays as typed.
        const QString title = row.scene->title().value_or(QString());
        if (!row.title->hasFocus() && row.title->text() != title) row.title->setText(title);
    }
    return true;
}

void EditScenesViewController::reloadData() {
    // The same scenes in the same order (a rename, a refresh): the rows stay, with the focus
    // and a press in progress on one of their buttons.
    if (refreshRowsInPlace()) return;
    // Rows go later: this may run inside a signal of one of their controls. They are silenced
    // first: a focused title field that hides ends its editing, which must not rename anything
    // now that the list it was made for changed.
    for (Row& row : rows_) {
        for (QObject* control : row.widget->children()) control->blockSignals(true);
        row.widget->hide();
        row.widget->deleteLater();
    }
    rows_.clear();
    const int count = model_ ? model_->sceneCount() : 0;
    for (int i = 0; i < count; ++i) {
        const app::PluviScenePtr scene = model_->scene(i);
        auto* widget = new QWidget;
        widget->setFixedHeight(kRowHeight);
        auto* line = new QHBoxLayout(widget);
        line->setContentsMargins(0, 0, 0, 0);
        auto* remove = new QToolButton(widget);
        remove->setText(QStringLiteral("\u2212"));
        remove->setStyleSheet(
            QStringLiteral("color: white; background: #c0392b; border-radius: 10px;"
                           "min-width: 20px; min-height: 20px"));
        auto* thumb = new QLabel(widget);
        thumb->setPixmap(QPixmap::fromImage(discThumbnail(scene->image(), images_, 40)));
        auto* title = new QLineEdit(scene->title().value_or(QString()), widget);
        auto* refresh = new QToolButton(widget);
        refresh->setText(QStringLiteral("\u21bb"));
        refresh->setToolTip(strings_ ? strings_(QStringLiteral("Refresh")) : QString());
        auto* up = new QToolButton(widget);
        up->setArrowType(Qt::UpArrow);
        up->setEnabled(i > 0);
        auto* down = new QToolButton(widget);
        down->setArrowType(Qt::DownArrow);
        down->setEnabled(i + 1 < count);
        for (QWidget* item : {static_cast<QWidget*>(remove), static_cast<QWidget*>(thumb),
                              static_cast<QWidget*>(title), static_cast<QWidget*>(refresh),
                              static_cast<QWidget*>(up), static_cast<QWidget*>(down)})
            line->addWidget(item);
        line->setStretchFactor(title, 1);
        rowsLayout_->insertWidget(i, widget);
        rows_.push_back({scene, widget, thumb, title, remove, refresh, up, down});

        // The buttons act on the row's scene where it stands when pressed.
        connect(remove, &QToolButton::clicked, this,
                [this, scene] { editScene(scene, [this](int r) { model_->deleteRow(r); }); });
        connect(refresh, &QToolButton::clicked, this,
                [this, scene] { editScene(scene, [this](int r) { model_->refreshRow(r); }); });
        connect(up, &QToolButton::clicked, this, [this, scene] {
            editScene(scene, [this](int r) {
                if (r > 0) model_->moveRow(r, r - 1);
            });
        });
        connect(down, &QToolButton::clicked, this,
                [this, scene] { editScene(scene, [this](int r) { model_->moveRow(r, r + 1); }); });
        connect(title, &QLineEdit::editingFinished, this, [this, scene, title] {
            if (model_ && scene->title() != title->text())
                model_->renameScene(scene, title->text());
        });
    }
}

QLineEdit* EditScenesViewController::titleField(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[size_t(row)].title : nullptr;
}
QToolButton* EditScenesViewController::deleteButton(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[size_t(row)].remove : nullptr;
}
QToolButton* EditScenesViewController::refreshButton(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[size_t(row)].refresh : nullptr;
}
QToolButton* EditScenesViewController::moveUpButton(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[size_t(row)].up : nullptr;
}
QToolButton* EditScenesViewController::moveDownButton(int row) const {
    return row >= 0 && row < numberOfRows() ? rows_[size_t(row)].down : nullptr;
}

QSize EditScenesViewController::preferredContentSize() const {
    const int rows = std::max(1, std::min(kVisibleRows, numberOfRows()));
    return QSize(kWidth, 16 + rows * (kRowHeight + 4));
}

}  // namespace screens
