#pragma once
// How a screen finds the app bundle's images by name, as the bundle's named-image lookup does:
// "<name>@2x.png" on a screen of scale 2 or more, else "<name>.png", else the other one. The
// app passes the bundle's cached lookup; tests pass images of their own.
#include <QImage>
#include <QString>
#include <functional>

namespace screens {

using ImageLookup = std::function<QImage(const QString& name)>;

// The image `name` (with or without ".png") of the bundle folder; null when there is none.
// An "@2x" image has a device-pixel ratio of 2, so it takes the room of its 1x size.
QImage bundleImageNamed(const QString& bundleDirectory, const QString& name, qreal scale);

// The app bundle's images at the application's device-pixel ratio, each read once and kept
// (main thread).
ImageLookup bundleImages();

}  // namespace screens
