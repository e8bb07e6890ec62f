/*
 * Shows a picture and its link text in a sheet and carries out the actions of its two buttons. The
 * constructor builds the preview and wires the clicks to copy() and saveAs(). Saving takes a path
 * from the chooser, hands the full-size picture to savePicturePng() and raises an alert on
 * failure. Both actions finish by calling the done callback if there is one; a cancelled or failed
 * save returns before reaching it.
 */
#include "app/share/ShareSheet.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/share/SharePictureFile.h"
#include "app/strings/LocalizedStrings.h"
#include "platform/AlertPresenter.h"

namespace app {
namespace {

// Returns the chosen path, or an empty string on cancel. The dialog starts in the pictures folder,
// or in the home folder when that one is unknown or does not exist.
QString askForFile(QWidget* parent) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    QFileDialog dialog(parent, localizedString("Save As…"),
                       QDir(folder).filePath(QStringLiteral("nubiglobe.png")),
                       localizedString("PNG Images") + QStringLiteral(" (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension, such as "globe", comes back as "globe.png".
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

// An empty chooser is replaced by the dialog here, so saveAs() can call it without a test.
ShareSheet::ShareSheet(QString text, QImage picture, std::function<void()> done,
                       FileChooser chooseFile, QWidget* parent)
    : ViewController(parent),
      text_(std::move(text)),
      picture_(std::move(picture)),
      done_(std::move(done)),
      chooseFile_(chooseFile ? std::move(chooseFile) : FileChooser(askForFile)),
      copyButton_(new QPushButton(localizedString("Copy"), this)),
      saveButton_(new QPushButton(localizedString("Save As…"), this)) {
    setIdentifier(QString::fromLatin1(kIdentifier));
    setNavigationItem({localizedString("Share"), nullptr, nullptr});

    auto* column = new QVBoxLayout(this);
    auto* preview = new QLabel(this);
    QPixmap pixmap = QPixmap::fromImage(picture_);
    const QSizeF points = picture_.deviceIndependentSize();
    // The limit is in points but scaling works in pixels, hence the ratio. A 1200x600 pixel
    // picture at ratio 2 measures 600x300 points; it is fitted into 560x560 pixels, giving
    // 560x280, and with the ratio set again it shows as 280x140 points. Smaller pictures are not
    // enlarged.
    if (!pixmap.isNull() && (points.width() > kPreviewSide || points.height() > kPreviewSide)) {
        const qreal ratio = pixmap.devicePixelRatio();
        pixmap = pixmap.scaled(QSize(kPreviewSide, kPreviewSide) * ratio, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
    }
    preview->setPixmap(pixmap);
    preview->setAlignment(Qt::AlignCenter);
    column->addWidget(preview);
    auto* link = new QLabel(text_, this);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link->setAlignment(Qt::AlignCenter);
    column->addWidget(link);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(copyButton_);
    row->addWidget(saveButton_);
    row->addStretch(1);
    column->addLayout(row);
    connect(copyButton_, &QPushButton::clicked, this, [this] { copy(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAs(); });
}

void ShareSheet::copy() {
    auto* data = new QMimeData;
    data->setImageData(picture_);
    data->setText(text_);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    if (done_) done_();
}

void ShareSheet::saveAs() {
    const QString path = chooseFile_(this);
    if (path.isEmpty()) return;
    const platform::Status saved = savePicturePng(picture_, path);
    if (!saved) {
        platform::AlertPresenter::present(localizedString("Could Not Save the Picture"),
                                          QString::fromStdString(saved.error().description),
                                          localizedString("OK"));
        return;
    }
    if (done_) done_();
}

}  // namespace app
