#include "app/MainWindow.h"

#include "app/GlobeView.h"

namespace app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), globeView_(new GlobeView(this)) {
    setWindowTitle(QStringLiteral("nubiglobe"));
    setCentralWidget(globeView_);
    resize(1024, 768);
}

}  // namespace app
