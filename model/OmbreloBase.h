#pragma once
// The base library's resource bundle, "OmbreloBaseResources.bundle": a folder in the app's
// resource folder holding the seed database, the location-store schema and the unit labels.
// The library ships inside the app, so its own bundle and the app's are the same folder.
#include <QUrl>
#include <optional>
#include <string>

#include "platform/NamedException.h"

namespace model {

inline constexpr char kBaseBundleNotFoundException[] = "BaseBundleNotFoundException";

class BaseBundleNotFoundException : public platform::NamedException {
public:
    BaseBundleNotFoundException()
        : NamedException(kBaseBundleNotFoundException,
                         "Ombrelo Base Resource Bundle could not be located") {}
};

class OmbreloBase {
public:
    static constexpr char kBundleName[] = "OmbreloBaseResources";
    static constexpr char kBundleExtension[] = "bundle";

    // The full path of `name` inside the bundle (whether or not that file exists); nothing
    // without a name. Throws BaseBundleNotFoundException when the bundle is missing.
    static std::optional<std::string> getMyBundlePathFor(const std::optional<std::string>& name);

    // The file URL of "<baseName>.<extension>" inside the bundle when that resource exists;
    // nothing when the bundle or the resource is missing (never throws). An empty extension
    // names the file by its base name alone.
    static std::optional<QUrl> bundleURLFor(const std::optional<std::string>& baseName,
                                            const std::string& extension);

    // The bundle folder when it exists.
    static std::optional<std::string> bundleDirectory();
};

}  // namespace model
