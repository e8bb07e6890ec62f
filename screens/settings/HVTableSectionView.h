#pragma once
// Section headers of the settings tables: their heights (the settings root and the units
// screen ask for style 1, the place search for the plain height) and a header view with the
// title in white bold type over a clear background (style 0 over the "section_background"
// picture).
#include <QString>
#include <memory>

class QLabel;
class QWidget;

namespace screens {

class HVTableSectionView {
public:
    HVTableSectionView() = delete;

    static int height() { return 22; }
    static int heightForStyle(int style) { return style == 0 ? 22 : 40; }

    static std::unique_ptr<QWidget> tableSectionViewWithTitle(const QString& title,
                                                              float tableWidth);
    // A view `tableWidth` wide and the style's height. Style 0: the label from x 10, 20
    // narrower than the view, in 16-point type. Other styles: the label between side margins
    // of 52 (wider than 540), 40 (wider than 320) or 20, in 17-point type, which it keeps
    // however long the title (a longer one is cut).
    static std::unique_ptr<QWidget> tableSectionViewWithTitle(const QString& title, int style,
                                                              float tableWidth);
    // The label of a view made here.
    static QLabel* titleLabel(const QWidget& view);
};

}  // namespace screens
