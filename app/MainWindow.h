#pragma once
// The app's single top-level window; the GL view fills it.
#include <QMainWindow>

namespace app {

class GlobeView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    GlobeView* globeView() const { return globeView_; }

private:
    GlobeView* globeView_;
};

}  // namespace app
