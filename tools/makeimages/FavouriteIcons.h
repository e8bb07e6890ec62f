#pragma once
// The favourites and place search screens' images: the add-favourite button, the edit and
// locate-me marks, the sibling app's banner, the light row background and the three alert
// icons, drawn as "@2x" files.
#include <QDir>

bool drawFavouriteImages(const QDir& out);
