#pragma once
#include <QDir>

// Draws the scene panel's images into `out`; false (with a message) when one cannot be written.
bool drawScenePanelImages(const QDir& out);
