#pragma once
// A bar of the root screen over the globe: white text on the bars' dark grey. Its background's
// opacity is a property of its own, apart from the bar's, so that the head-up bar of full-screen
// mode lets the globe show through while its controls stay opaque.
#include <QWidget>

#include "app/presentation/LightOnDark.h"  // the bars' glyphs

namespace app {

class RootBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal backgroundAlpha READ backgroundAlpha WRITE setBackgroundAlpha)
public:
    // The bars' background: white 20/255.
    static constexpr int kGray = 20;

    explicit RootBar(QWidget* parent = nullptr);

    qreal backgroundAlpha() const { return backgroundAlpha_; }
    void setBackgroundAlpha(qreal alpha);

private:
    qreal backgroundAlpha_ = 1.0;
};

}  // namespace app
