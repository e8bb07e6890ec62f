/*
 * Turns bundle-relative file names into full paths under the resources directory, without checking
 * existence.
 */
#include "engine/NGCore.h"

#include "platform/Paths.h"

std::string NGCore::mainBundle() { return platform::paths::resourcesDirectory(); }

std::string NGCore::fullPathForFileName(const std::string& fileName) {
    return mainBundle() + "/" + fileName;
}
