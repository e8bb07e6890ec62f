#pragma once
// The units screen's picker: a title over a list of entries, one of them selected, and a tool
// bar (with Done on a phone). The units screen fills it through its delegate; every entry the
// user moves to is reported, as the wheel of the platform's picker reports each entry it
// stops on.
#include <QSize>
#include <functional>
#include <optional>

#include "app/presentation/ViewController.h"

class QLabel;
class QListWidget;
class QToolButton;

namespace screens {

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual int pickerViewNumberOfRows() const = 0;
    virtual QString pickerViewTitleForRow(int row) const = 0;
    // The user moved to the entry.
    virtual void pickerViewDidSelectRow(int row) = 0;
};

class PickerViewController : public app::ViewController {
    Q_OBJECT
public:
    // The layout it is made with.
    static constexpr char kNib[] = "PickerController";

    explicit PickerViewController(QWidget* parent = nullptr);

    // 320 by 260 points in a popover.
    QSize preferredContentSize() const override { return {320, 260}; }
    QSize sizeHint() const override { return preferredContentSize(); }

    QLabel* pickerTitle() const { return pickerTitle_; }
    QListWidget* pickerView() const { return pickerView_; }
    QWidget* toolbarView() const { return toolbarView_; }
    // The tool bar's Done item (null until one was given).
    QToolButton* doneItem() const { return doneItem_; }
    // Gives the tool bar a single Done item that calls `action`.
    void setDoneItem(const QString& title, std::function<void()> action);

    // Not owned; it outlives the picker.
    void setDelegate(PickerViewDelegate* delegate) { delegate_ = delegate; }
    // Reads the entries from the delegate again; nothing is selected then.
    void reloadAllComponents();
    // Selects an entry without telling the delegate; nothing (or a row past the entries)
    // selects none.
    void selectRow(std::optional<int> row);
    std::optional<int> selectedRow() const;

private:
    PickerViewDelegate* delegate_ = nullptr;
    QLabel* pickerTitle_;
    QListWidget* pickerView_;
    QWidget* toolbarView_;
    QToolButton* doneItem_ = nullptr;
    bool settingSelection_ = false;
};

}  // namespace screens
