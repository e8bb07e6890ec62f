/*
 * Finds resources in the bundle folder; both lookups start from bundleDirectory, which asks the
 * file system on each call, and they differ in whether a missing folder throws or gives nothing.
 */
#include "model/OmbreloBase.h"

#include <filesystem>

#include "platform/Paths.h"

namespace model {

std::optional<std::string> OmbreloBase::bundleDirectory() {
    const std::string dir = platform::paths::join(
        platform::paths::resourcesDirectory(), std::string(kBundleName) + "." + kBundleExtension);
    std::error_code ec;
    // The error_code overload reports a failed check as false, so a folder that cannot be examined
    // counts as missing instead of throwing.
    if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
    return dir;
}

std::optional<std::string> OmbreloBase::getMyBundlePathFor(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto dir = bundleDirectory();
    if (!dir) throw BaseBundleNotFoundException();
    return platform::paths::join(*dir, *name);
}

std::optional<QUrl> OmbreloBase::bundleURLFor(const std::optional<std::string>& baseName,
                                              const std::string& extension) {
    if (!baseName) return std::nullopt;
    const auto dir = bundleDirectory();
    if (!dir) return std::nullopt;
    // "pluviDB" with "sqlite" gives "pluviDB.sqlite".
    const std::string file = extension.empty() ? *baseName : *baseName + "." + extension;
    const std::string path = platform::paths::join(*dir, file);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

}  // namespace model
