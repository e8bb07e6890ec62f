#pragma once
// The engine's resource bundle: sky, moon and sun textures, borders, elevation and the like.
#include <string>

class NGCore {
public:
    // The bundle folder (the app's resources directory).
    static std::string mainBundle();
    // The bundle path, a slash and `fileName` (which may hold folders, e.g. "sun/lensflare0.pvr").
    static std::string fullPathForFileName(const std::string& fileName);
};
