#pragma once
#include <QDir>

// Draws the layer panel's images into `out`; false (with a message) when one cannot be written.
bool drawLayerPanelImages(const QDir& out);
