#pragma once
// The sheet a share opens on the desktop, in place of the phone's activity sheet: a preview of
// the picture with the link beneath, and two ways out of the app: "Copy" puts picture and text
// on the clipboard, "Save As…" writes the picture as a PNG file the user names. Either closes
// the sheet when done; a file that cannot be written is said in an alert and the sheet stays.
#include <QImage>
#include <QString>
#include <functional>

#include "app/presentation/ViewController.h"

class QPushButton;

namespace app {

class ShareSheet : public ViewController {
    Q_OBJECT
public:
    // The identifier the presenter knows the sheet by.
    static constexpr char kIdentifier[] = "shareSheet";
    // The preview's longest side in points.
    static constexpr int kPreviewSide = 280;
    // Asks the user for the file to save to; empty when they cancel.
    using FileChooser = std::function<QString(QWidget* parent)>;

    // `done` closes the sheet; without `chooseFile`, the desktop's save dialog asks.
    ShareSheet(QString text, QImage picture, std::function<void()> done,
               FileChooser chooseFile = {}, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const QImage& picture() const { return picture_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* saveButton() const { return saveButton_; }

    void copy();
    void saveAs();

private:
    QString text_;
    QImage picture_;
    std::function<void()> done_;
    FileChooser chooseFile_;
    QPushButton* copyButton_;
    QPushButton* saveButton_;
};

}  // namespace app
