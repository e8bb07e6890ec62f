/*
 * Turns property list bytes or files into Qt values and back, with libplist nodes as the step
 * between. Reading parses the bytes to a node tree and converts that; writing runs the other way.
 * The first step to fail ends the call with its own error.
 */
#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/PlistNode.h"

namespace platform {

Result<QVariant> PropertyList::fromData(const QByteArray& data) {
    auto root = plistnode::parse(data.constData(), size_t(data.size()));
    if (!root) return root.error();
    return plistnode::toVariant(root->get());
}

Result<QByteArray> PropertyList::toData(const QVariant& value, PropertyListFormat format) {
    auto root = plistnode::fromVariant(value);
    if (!root) return root.error();
    return plistnode::serialize(root->get(), format);
}

Result<QVariant> PropertyList::readFile(const std::string& path) {
    auto bytes = readWholeFile(path);
    if (!bytes) return bytes.error();
    auto root = plistnode::parse(bytes->data(), bytes->size());
    if (!root) return root.error();
    return plistnode::toVariant(root->get());
}

Status PropertyList::writeFile(const std::string& path, const QVariant& value,
                               PropertyListFormat format) {
    // Encoding finishes before the path is touched, so a value that cannot be converted leaves an
    // existing file unchanged.
    auto bytes = toData(value, format);
    if (!bytes) return bytes.error();
    return writeFileAtomically(path, std::string_view(bytes->constData(), size_t(bytes->size())));
}

}  // namespace platform
