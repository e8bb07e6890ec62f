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

void EditScenesViewController::reloadData() {
    // Rows go later: this may run inside a signal of one of their controls.
    for (Row& row : rows_) {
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
        rows_.push_back({widget, title, remove, refresh, up, down});

        // The row's buttons find their row when pressed: edits before may have moved it.
        const auto rowOf = [this](QWidget* rowWidget) {
            for (size_t r = 0; r < rows_.size(); ++r)
                if (rows_[r].widget == rowWidget) return int(r);
            return -1;
        };
        connect(remove, &QToolButton::clicked, this, [=, this] {
            if (model_) model_->deleteRow(rowOf(widget));
        });
        connect(refresh, &QToolButton::clicked, this, [=, this] {
            if (model_) model_->refreshRow(rowOf(widget));
        });
        connect(up, &QToolButton::clicked, this, [=, this] {
            const int r = rowOf(widget);
            if (model_ && r > 0) model_->moveRow(r, r - 1);
        });
        connect(down, &QToolButton::clicked, this, [=, this] {
            const int r = rowOf(widget);
            if (model_ && r >= 0) model_->moveRow(r, r + 1);
        });
        connect(title, &QLineEdit::editingFinished, this, [=, this] {
            const int r = rowOf(widget);
            const app::PluviScenePtr current = model_ ? model_->scene(r) : nullptr;
            if (current && current->title() != title->text()) model_->renameRow(r, title->text());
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
