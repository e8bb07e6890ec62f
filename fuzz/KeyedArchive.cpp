// Keyed archives from untrusted bytes (scene links carry them): decoding answers a value or
// an error, whatever the references, classes and nesting.
#include "platform/KeyedArchive.h"

#include <cstddef>
#include <cstdint>

namespace {

// A record with text, an integer, a value of open type and a link to its own class, so that input
// can chain records through `next`.
class FuzzRecord : public platform::Codable {
public:
    QString name;
    qint64 level = 0;
    QVariant content;
    std::shared_ptr<FuzzRecord> next;

    std::string className() const override { return "FuzzRecord"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeString(name, "name");
        coder.encodeInteger(level, "level");
        coder.encodeObject(content, "content");
        coder.encodeObject(next, "next");
    }
    // Reads the same keys that encodeWithCoder writes; a key changed in one must change in the
    // other, or that field no longer comes back.
    void initWithCoder(platform::KeyedUnarchiver& coder) {
        name = coder.decodeString("name");
        level = coder.decodeInteger("level");
        content = coder.decodeObject("content");
        next = coder.decodeObjectOfClass<FuzzRecord>("next");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression lets a static initialiser run the registration once, on the first
    // input, before anything is decoded.
    static const bool registered = (platform::registerCodable<FuzzRecord>("FuzzRecord"), true);
    (void)registered;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto value = platform::KeyedUnarchiver::unarchivedObject(bytes, {"FuzzRecord"});
    // Archiving what was decoded also runs the encoding side on values shaped by the input; the
    // outcome is not compared.
    if (value) (void)platform::KeyedArchiver::archivedDataWithRootObject(*value);
    return 0;
}
