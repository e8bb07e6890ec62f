/*
 * Builds a fixed column of two white labels and fills it once, during construction. The
 * constructor creates and styles the labels, then viewDidLoad sets their texts and chooses the
 * background for the device. The height is not fixed: sizeHint derives it from the layout, so it
 * follows the length of the localised texts.
 */
#include "screens/connection/ConnectionIssueViewController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace screens {
namespace {

constexpr int kWidth = 320;
constexpr int kMargin = 16;

}  // namespace

ConnectionIssueViewController::ConnectionIssueViewController(Environment environment,
                                                             QWidget* parent)
    : app::ViewController(parent),
      titleLabel_(new QLabel(this)),
      descriptionLabel_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(8);
    layout->addWidget(titleLabel_);
    layout->addWidget(descriptionLabel_);
    layout->addStretch();
    QFont title = font();
    title.setPixelSize(17);
    title.setBold(true);
    titleLabel_->setFont(title);
    QFont text = font();
    text.setPixelSize(14);
    descriptionLabel_->setFont(text);
    // Wrapping also gives the layout a height that depends on its width; without it heightForWidth
    // in sizeHint would return -1.
    descriptionLabel_->setWordWrap(true);
    for (QLabel* label : {titleLabel_, descriptionLabel_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
    viewDidLoad(environment);
}

void ConnectionIssueViewController::viewDidLoad(const Environment& environment) {
    const auto localized = [&](const char* key) {
        const QString text = QString::fromUtf8(key);
        // With no lookup the key itself is shown, which is already the English text.
        return environment.strings ? environment.strings(text) : text;
    };
    titleLabel_->setText(localized(kConnectionIssueTitle));
    descriptionLabel_->setText(localized(kConnectionIssueDescription));
    // The tablet's popover chrome shows through; a phone's screen paints its own background.
    setAutoFillBackground(!environment.isTablet);
    if (!environment.isTablet) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
    }
}

QSize ConnectionIssueViewController::sizeHint() const {
    // The margins count towards the width, so the description wraps at 320 - 2 * 16 = 288.
    return {kWidth, layout()->heightForWidth(kWidth)};
}

}  // namespace screens
