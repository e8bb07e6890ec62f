#pragma once
// Requests the window system makes of a window on the user's behalf, sent through the X server
// as a window manager sends them.

namespace windowtest {

// Asks the window `window` (X id) to close, as its title bar's close button does: the
// WM_DELETE_WINDOW message of the WM_PROTOCOLS the window takes part in, sent to the display
// DISPLAY names. Whether it was sent.
bool askToClose(unsigned long window);

}  // namespace windowtest
