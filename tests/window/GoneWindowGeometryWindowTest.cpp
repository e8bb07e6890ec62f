// A window that another client destroys (a window manager's close, `xdotool windowclose`)
// while the app draws: until the app hears of it, the window's compositing makes its GL
// context current on the window, and the software GL's X11 loader asks the window's size with
// XGetGeometry, bound as the process's first definition of it. When the call fails, the loader
// keeps what its variables held before the call, and sizes its buffers from that.
#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "platform/Dispatch.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/XdoTool.h"

namespace {

using GetGeometryFunction = int (*)(Display*, unsigned long, unsigned long*, int*, int*, unsigned*,
                                    unsigned*, unsigned*, unsigned*);

// The size reads as empty once the window is gone, and as the window's own while it is there.
TEST(GoneWindowGeometry, AWindowThatIsGoneHasAnEmptySize) {
    windowtest::application();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "an X11 display";
    // Looked up as the driver's calls bind it.
    const auto getGeometry =
        reinterpret_cast<GetGeometryFunction>(::dlsym(RTLD_DEFAULT, "XGetGeometry"));
    ASSERT_NE(getGeometry, nullptr);

    QWidget window;
    window.setFixedSize(200, 150);
    window.show();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 20));
    const unsigned long id = window.winId();

    struct Case {
        const char* name;
        bool destroyed;
        bool succeeds;
        unsigned width, height;
    };
    for (const Case& c : {Case{"shown", false, true, 200, 150}, Case{"gone", true, false, 0, 0}}) {
        SCOPED_TRACE(c.name);
        if (c.destroyed) {
            ASSERT_TRUE(windowtest::xdotool({"windowclose", QString::number(id)}));
            // The server unmaps a window it destroys, and tells its owner in order.
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return !window.windowHandle()->isExposed(); }, 20));
        }
        // What a caller's uninitialised variables may hold.
        unsigned long root = 0x5a5a5a5a;
        int x = 0x5a5a5a5a, y = 0x5a5a5a5a;
        unsigned width = 0x5a5a5a5a, height = 0x5a5a5a5a, border = 0x5a5a5a5a, depth = 0x5a5a5a5a;
        const bool succeeded =
            getGeometry(x11->display(), id, &root, &x, &y, &width, &height, &border, &depth) != 0;
        EXPECT_EQ(succeeded, c.succeeds);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

}  // namespace
