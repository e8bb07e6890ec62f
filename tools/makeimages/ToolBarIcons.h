#pragma once
#include <QDir>

// Draws the tool bar's icons into `out`; false (with a message) when one cannot be written.
bool drawToolBarImages(const QDir& out);
