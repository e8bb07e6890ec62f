#pragma once
#include <QDir>

// Draws the logo stamped on shared pictures of the globe into `out`; false (with a message)
// when one cannot be written.
bool drawShareLogos(const QDir& out);
