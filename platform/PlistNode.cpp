/*
 * Converts property lists between bytes, libplist nodes and QVariant trees. Reading goes through
 * parse, which examines the raw bytes before libplist may touch them, and then toVariant, which
 * copies the nodes into Qt values. Writing runs the other way: fromVariant builds a node tree and
 * serialize turns it into XML or binary. Both conversions recurse with a depth count and give up
 * as a whole at the first value they cannot represent. Failures come back as a Result with a Cocoa
 * style error, one code for reading and one for writing.
 */
#include "platform/PlistNode.h"

#include <QVariantList>
#include <QVariantMap>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/CocoaErrors.h"

namespace platform::plistnode {
namespace {

// toVariant and fromVariant must agree on this key, since a one-entry map under it is how a UID
// node survives the trip through QVariant.
constexpr char kNodeUidKey[] = "CF$UID";

// The caller makes sure that `size` bytes are readable and that size is at most 8; beyond that the
// leading bytes would be shifted out. The bytes 01 2C give 300.
uint64_t bigEndian(const uint8_t* p, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

// Walks a binary list's object graph from the top object without recursion, so that loops,
// excessive nesting and exponential expansion of shared references are refused before
// libplist (which recurses and copies shared objects) sees the bytes.
std::optional<std::string> checkBinary(const uint8_t* data, size_t length) {
    // 8 bytes of header and 32 of trailer are the least a list can have. The check also keeps the
    // later `length - 32` from wrapping around.
    if (length < 8 + 32) return "truncated binary property list";
    const uint8_t* trailer = data + length - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const uint64_t numObjects = bigEndian(trailer + 8, 8);
    const uint64_t top = bigEndian(trailer + 16, 8);
    const uint64_t tableOffset = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
        return "bad binary property list trailer";
    if (tableOffset < 8 || tableOffset >= length - 32) return "bad offset table position";
    // Dividing the room for the table avoids the overflow that multiplying an untested count could
    // cause. With length 100, a table at 50 and 2-byte offsets, (100 - 32 - 50) / 2 allows 9
    // objects. The bound also keeps the vectors below, which have one entry per object, in
    // proportion to the input.
    if (numObjects == 0 || top >= numObjects ||
        numObjects > (length - 32 - tableOffset) / uint64_t(offsetSize))
        return "bad object count";

    // One container or scalar on the path being walked, with the progress through its children.
    struct Frame {
        uint64_t object;
        uint64_t refs = 0;   // position of the child references
        uint64_t count = 0;  // number of child references
        // Index of the next child reference to follow; the object is done when it reaches `count`.
        uint64_t next = 0;
        // Nodes in the expanded tree under this object, itself included; a shared child counts
        // once for each reference to it.
        uint64_t size = 1;
        uint32_t depth = 0;
    };
    // Fills the child references of a container (scalars have none) and checks strings: a
    // NUL inside one trips an assertion in libplist's accessors.
    auto open = [&](uint64_t object, Frame& frame) -> const char* {
        frame = Frame{object};
        // Stays inside the table because `object` is below numObjects, which is checked for the
        // top object and for each child before open is called.
        const uint64_t offset = bigEndian(data + tableOffset + object * offsetSize, offsetSize);
        if (offset < 8 || offset >= tableOffset) return "bad object offset";
        const uint8_t marker = data[offset];
        // The high half of the marker is the type and the low half a short count. Containers are
        // arrays (0xA), sets (0xC) and dictionaries (0xD); strings are ASCII (0x5) or UTF-16
        // (0x6).
        const int type = marker >> 4;
        const bool container = type == 0xA || type == 0xC || type == 0xD;
        const bool string = type == 0x5 || type == 0x6;
        if (!container && !string) return nullptr;
        uint64_t count = marker & 0xF;
        uint64_t pos = offset + 1;
        // A count of 15 means that the real one follows as an integer object of 1, 2, 4 or 8
        // bytes. For 5F 11 01 2C the integer marker 11 announces 1 << 1 = 2 bytes, so the string
        // has 0x012C = 300 characters.
        if (count == 0xF) {
            if (pos >= tableOffset) return "bad object length";
            const uint8_t intMarker = data[pos++];
            if ((intMarker >> 4) != 1 || (intMarker & 0xF) > 3) return "bad object length";
            const int size = 1 << (intMarker & 0xF);
            if (pos + size > tableOffset) return "bad object length";
            count = bigEndian(data + pos, size);
            pos += size;
        }
        if (string) {
            // A UTF-16 unit is NUL only when both its bytes are zero: "A" is stored as 00 41 and
            // must pass.
            const uint64_t unit = type == 0x6 ? 2 : 1;
            if (count > (tableOffset - pos) / unit) return "string past the end";
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t* c = data + pos + i * unit;
                if (c[0] == 0 && (unit == 1 || c[1] == 0)) return "string holds a NUL character";
            }
            return nullptr;
        }
        // Counted in whole references. The plain comparison comes first, so that `count * 2` is
        // computed only for a count already bounded by the input and cannot wrap.
        const uint64_t available = (tableOffset - pos) / refSize;
        if (count > available || (type == 0xD && count * 2 > available))
            return "collection past the end";
        frame.refs = pos;
        // A dictionary lists its key references and then its value references, so 3 entries are 6
        // children. Keys are walked and checked like other objects.
        frame.count = type == 0xD ? count * 2 : count;
        return nullptr;
    };

    // kNew: not reached yet. kOpen: on the stack, an ancestor of whatever is being visited. kDone:
    // walked completely, with its size recorded.
    enum : uint8_t { kNew, kOpen, kDone };
    std::vector<uint8_t> state(numObjects, kNew);
    std::vector<uint64_t> sizes(numObjects, 0);
    std::vector<uint32_t> depths(numObjects, 0);
    std::vector<Frame> stack(1);
    if (const char* problem = open(top, stack.back())) return problem;
    state[top] = kOpen;
    // Adds a finished child to its parent and answers whether the parent is still within
    // kMaxNodes. Testing after each addition stops the growth early. If each array holds the next
    // one twice, the sizes from the innermost outwards are 1, 3, 7, 15, so a few dozen tiny
    // objects would expand to billions of nodes.
    auto absorb = [&](Frame& parent, uint64_t size, uint32_t depth) {
        parent.size += size;
        parent.depth = std::max(parent.depth, depth);
        return parent.size <= kMaxNodes;
    };
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.count) {
            const uint64_t child = bigEndian(data + frame.refs + frame.next * refSize, refSize);
            // Advanced before the push below, which may reallocate the stack and leave `frame`
            // dangling. The loop fetches the top frame again on its next turn.
            ++frame.next;
            if (child >= numObjects) return "object reference out of range";
            // An open child is an ancestor of the object that refers to it, or that object itself,
            // so following it would never end.
            if (state[child] == kOpen) return "object references loop";
            // A shared object is walked once, but its full size is added at each reference because
            // libplist copies it each time. This keeps the walk linear in the number of
            // references.
            if (state[child] == kDone) {
                if (!absorb(frame, sizes[child], depths[child])) return "too many objects";
                continue;
            }
            if (stack.size() > size_t(PropertyList::kMaxDepth)) return "nested too deeply";
            Frame next;
            if (const char* problem = open(child, next)) return problem;
            state[child] = kOpen;
            stack.push_back(next);
            continue;
        }
        // A copy, because `frame` refers to the element that pop_back() destroys.
        const Frame done = frame;
        stack.pop_back();
        state[done.object] = kDone;
        sizes[done.object] = done.size;
        depths[done.object] = done.depth + 1;
        if (!stack.empty() && !absorb(stack.back(), done.size, done.depth + 1))
            return "too many objects";
    }
    return std::nullopt;
}

// Nesting of <array> and <dict> elements, counted without parsing the document.
std::optional<std::string> checkXml(std::string_view text) {
    int depth = 0;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        // An unterminated section moves `pos` to the end of the text, which ends the scan.
        auto skipPast = [&](std::string_view end) {
            size_t found = text.find(end, pos);
            pos = found == std::string_view::npos ? text.size() : found + end.size();
        };
        std::string_view rest = text.substr(pos);
        // Comments and CDATA come before the general "<!" case, which ends at the first ">". In
        // `<!-- a > <dict> -->` that would expose the dict and count it as an element.
        if (rest.starts_with("<!--")) {
            skipPast("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipPast(">");
            continue;
        }
        size_t close = text.find('>', pos);
        if (close == std::string_view::npos) break;
        std::string_view tag = text.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        const bool closing = tag.starts_with('/');
        // `<array/>` opens nothing that a later tag would close, so it leaves the depth alone.
        const bool selfClosing = tag.ends_with('/');
        if (closing) tag.remove_prefix(1);
        size_t nameEnd = 0;
        // The name ends at the first character that is not a letter, so `<dict id="1">` still
        // counts as a dict.
        while (nameEnd < tag.size() && std::isalpha(static_cast<unsigned char>(tag[nameEnd])))
            ++nameEnd;
        std::string_view name = tag.substr(0, nameEnd);
        if (name != "array" && name != "dict") continue;
        if (closing) {
            --depth;
        } else if (!selfClosing && ++depth > PropertyList::kMaxDepth) {
            return "nested too deeply";
        }
    }
    return std::nullopt;
}

// Turns a null from one of libplist's constructors into a write error, so that fromVariant and
// dateNode can return its result directly.
Result<Node> newNode(plist_t node) {
    if (!node) return writeError("the property list library could not make a node");
    return Node(node);
}

}  // namespace

// parse and toVariant report each of their refusals through this one code; the description tells
// the causes apart.
Error readError(const std::string& description) {
    return Error{
        kCocoaErrorDomain, kPropertyListReadCorruptError,
        "The data couldn't be read because it isn't in the correct format: " + description};
}

// The counterpart for fromVariant, dateNode and serialize, where a value has no property list form
// or libplist produced nothing.
Error writeError(const std::string& description) {
    return Error{kCocoaErrorDomain, kPropertyListWriteInvalidError,
                 "The property list could not be written: " + description};
}

Result<Node> parse(const char* data, size_t length) {
    if (length == 0) return readError("empty");
    // libplist takes lengths as 32 bits, so a larger size would be cut by the casts below.
    if (length > std::numeric_limits<uint32_t>::max()) return readError("too large");
    const auto bytes = reinterpret_cast<const uint8_t*>(data);
    const bool binary = plist_is_binary(data, uint32_t(length));
    // XML never holds NUL; libplist would keep it inside strings and then assert on them.
    if (!binary && std::memchr(data, 0, length)) return readError("NUL character in XML");
    // Has to run before either libplist parser is called: the checks refuse input that those
    // parsers would recurse into or expand.
    if (auto problem =
            binary ? checkBinary(bytes, length) : checkXml(std::string_view(data, length)))
        return readError(*problem);
    // Starts as null because that is how a failure is recognised: the return codes are not looked
    // at, only whether a root was made.
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(data, uint32_t(length), &root);
    else
        plist_from_xml(data, uint32_t(length), &root);
    if (!root) return readError(binary ? "corrupt binary property list" : "corrupt XML");
    return Node(root);
}

// The node stays with the caller. libplist allocates the output, which is copied into the
// QByteArray before it goes back through the free function that matches the format.
Result<QByteArray> serialize(plist_t node, PropertyListFormat format) {
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Xml) {
        plist_to_xml(node, &out, &length);
    } else {
        plist_to_bin(node, &out, &length);
    }
    if (!out) return writeError("the property list library could not serialise it");
    QByteArray bytes(out, qsizetype(length));
    if (format == PropertyListFormat::Xml)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return bytes;
}

// The text belongs to the node and is copied here, so the result may outlive it. A node without
// text gives a null QString.
QString stringValue(plist_t node) {
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

// The cast keeps the bit pattern, so 2^64 - 1 reads as -1; fromVariant stores negative numbers in
// that form.
qint64 integerValue(plist_t node) {
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Stored as 64 bits; the lists hold signed integers.
    return static_cast<qint64>(value);
}

// Seconds from the reference date, negative before it. The subtraction is done in whole
// milliseconds, so a double's rounding enters only at the final division.
double referenceSeconds(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch() - PropertyList::kReferenceDateOffset * 1000) / 1000.0;
}

// The inverse of referenceSeconds(), rounded to the nearest millisecond: 1.2346 becomes 1235 ms.
// NaN, infinities and values beyond the limit give an invalid QDateTime, which callers have to
// test for.
QDateTime dateFromReferenceSeconds(double seconds) {
    const double ms = std::round(seconds * 1000.0);
    // QDateTime's own range is far wider than this; the bound only keeps the cast defined.
    constexpr double kLimit = 1e17;
    if (!std::isfinite(ms) || std::fabs(ms) > kLimit) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms) + PropertyList::kReferenceDateOffset * 1000,
                                          Qt::UTC);
}

Result<Node> dateNode(const QDateTime& date) {
    if (!date.isValid()) return writeError("invalid date");
    const qint64 ms = date.toMSecsSinceEpoch() - PropertyList::kReferenceDateOffset * 1000;
    // Whole seconds rounded down, then the positive microseconds past them.
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    // Division truncates toward zero, so times before the reference date need a correction. -1500
    // ms first gives -1 s and -500 ms, then -2 s and +500 ms, which is the same moment with a
    // positive fraction.
    if (rest < 0) {
        seconds -= 1;
        rest += 1000;
    }
    // Checked while still 64 bits wide, since the casts below would silently change a larger
    // value.
    if (seconds < std::numeric_limits<int32_t>::min() ||
        seconds > std::numeric_limits<int32_t>::max())
        return writeError("date out of the representable range (1933 to 2069)");
    return newNode(plist_new_date(int32_t(seconds), int32_t(rest * 1000)));
}

// libplist holds a binary date as any double but answers it as 32-bit seconds and
// microseconds; a value outside that range comes back as INT32_MIN seconds with a garbage
// fraction. Such dates are refused rather than read as some day in 1901.
std::optional<QDateTime> dateFromNode(plist_t node) {
    int32_t seconds = 0, micros = 0;
    plist_get_date_val(node, &seconds, &micros);
    if (seconds == std::numeric_limits<int32_t>::min() || micros < 0 || micros > 999999)
        return std::nullopt;
    // libplist truncates toward zero and answers the fraction's magnitude.
    const qint64 total = qint64(seconds) * 1000000 + (seconds < 0 ? -qint64(micros) : micros);
    // Rounds to the nearest millisecond, halves away from zero, because a fraction stored as a
    // double can come back a microsecond short. 5 s and 122999 µs make 5122999, and (5122999 +
    // 500) / 1000 is 5123 ms rather than 5122.
    const qint64 ms = total >= 0 ? (total + 500) / 1000 : -((-total + 500) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms + PropertyList::kReferenceDateOffset * 1000, Qt::UTC);
}

// Returns the items in order as borrowed pointers: they belong to the array and must be neither
// freed nor used after it. Null or a node of another type gives an empty vector.
std::vector<plist_t> arrayItems(plist_t array) {
    std::vector<plist_t> items;
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return items;
    items.reserve(plist_array_get_size(array));
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    if (!it) return items;
    for (plist_t item = nullptr;;) {
        plist_array_next_item(array, it, &item);
        if (!item) break;
        items.push_back(item);
    }
    // libplist allocates the iterator and leaves its release to the caller.
    std::free(it);
    return items;
}

// Copies the node and all below it into Qt values, leaving the node untouched. A container passes
// depth + 1 to its children and returns the first error from them, so a partly converted tree
// never reaches the caller.
Result<QVariant> toVariant(plist_t node, int depth) {
    if (depth > PropertyList::kMaxDepth) return readError("nested too deeply");
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            // The comparison makes this a bool variant; passing the uint8_t itself would store a
            // number, which fromVariant would write back as an integer.
            return QVariant(value != 0);
        }
        case PLIST_UINT:
            return QVariant(integerValue(node));
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return QVariant(value);
        }
        case PLIST_STRING:
            return QVariant(stringValue(node));
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return QVariant(QByteArray(bytes, qsizetype(length)));
        }
        case PLIST_DATE: {
            const std::optional<QDateTime> date = dateFromNode(node);
            if (!date) return readError("date out of the readable range (1933 to 2069)");
            return QVariant(*date);
        }
        case PLIST_UID: {
            uint64_t uid = 0;
            plist_get_uid_val(node, &uid);
            // QVariant has no type for a UID, so it becomes a map with the single entry
            // kNodeUidKey, which fromVariant recognises.
            return QVariant(QVariantMap{{kNodeUidKey, qint64(uid)}});
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const std::vector<plist_t> items = arrayItems(node);
            list.reserve(qsizetype(items.size()));
            for (plist_t child : items) {
                auto item = toVariant(child, depth + 1);
                if (!item) return item.error();
                list.append(std::move(*item));
            }
            return QVariant(std::move(list));
        }
        case PLIST_DICT: {
            // The map is sorted by key, so the order in the document is not kept, and of two equal
            // keys the later one wins.
            QVariantMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::optional<Error> failure;
            while (true) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // A null value marks the end of the dictionary.
                if (!value) {
                    std::free(key);
                    break;
                }
                auto item = toVariant(value, depth + 1);
                if (item) map.insert(QString::fromUtf8(key ? key : ""), std::move(*item));
                // Each key is a separate allocation handed over by libplist, so it is freed on
                // every turn, before a failure can leave the loop.
                std::free(key);
                if (!item) {
                    // Kept until after the loop so that the iterator is freed on this path too.
                    failure = item.error();
                    break;
                }
            }
            std::free(it);
            if (failure) return *failure;
            return QVariant(std::move(map));
        }
        default:
            return readError("unknown node type");
    }
}

// Builds a new node tree that the caller owns through the returned Node. The variant's stored type
// picks the node type, without guessing from content: the string "12" stays a string.
Result<Node> fromVariant(const QVariant& value, int depth) {
    if (depth > PropertyList::kMaxDepth) return writeError("nested too deeply");
    const int type = value.typeId();
    switch (type) {
        case QMetaType::Bool:
            return newNode(plist_new_bool(value.toBool()));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            // Negative numbers go in as their 64-bit pattern, -1 as 2^64 - 1, and integerValue()
            // casts them back.
            return newNode(plist_new_uint(uint64_t(value.toLongLong())));
        case QMetaType::ULongLong:
        case QMetaType::ULong: {
            const qulonglong v = value.toULongLong();
            // Larger values would share their bit pattern with negative ones: 2^63 would be read
            // back as the lowest qint64.
            if (v > qulonglong(std::numeric_limits<qint64>::max()))
                return writeError("integer above the signed 64-bit range");
            return newNode(plist_new_uint(v));
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return newNode(plist_new_real(value.toDouble()));
        case QMetaType::QString: {
            const QByteArray utf8 = value.toString().toUtf8();
            // plist_new_string takes a C string, so the text would end at the first NUL and the
            // rest would be lost without an error.
            if (utf8.contains('\0')) return writeError("string holds a NUL character");
            return newNode(plist_new_string(utf8.constData()));
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return newNode(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
        }
        case QMetaType::QDateTime:
            return dateNode(value.toDateTime());
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            Node array(plist_new_array());
            for (const QVariant& item : value.toList()) {
                auto node = fromVariant(item, depth + 1);
                if (!node) return node.error();
                // The array takes over the item, so release() has to give it up; otherwise the
                // item would have two owners and be freed twice.
                plist_array_append_item(array.get(), node->release());
            }
            return array;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // A hash is turned into a sorted map here, so its entries are written in key order,
            // not in the hash's varying order.
            const QVariantMap map = value.toMap();
            // Only a map with exactly this one entry and a non-negative number becomes a UID. The
            // type test is needed because toLongLong() also converts strings: {"CF$UID": "5"}
            // stays a dictionary, as does a map with a second key.
            if (map.size() == 1 && map.firstKey() == QLatin1String(kNodeUidKey)) {
                const QVariant uid = map.first();
                bool isNumber = false;
                const qlonglong n = uid.toLongLong(&isNumber);
                if (isNumber && uid.typeId() != QMetaType::QString && n >= 0)
                    return newNode(plist_new_uid(uint64_t(n)));
            }
            Node dict(plist_new_dict());
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const QByteArray key = it.key().toUtf8();
                if (key.contains('\0')) return writeError("key holds a NUL character");
                auto node = fromVariant(it.value(), depth + 1);
                if (!node) return node.error();
                // The key is copied by libplist, while the value node changes owner as in the
                // array case.
                plist_dict_set_item(dict.get(), key.constData(), node->release());
            }
            return dict;
        }
        // Includes the invalid QVariant, since null has no form here: one such item makes the
        // whole enclosing list or map fail instead of being left out.
        default:
            return writeError(std::string("a value of type ") +
                              (value.isValid() ? value.typeName() : "invalid") +
                              " has no property list form");
    }
}

}  // namespace platform::plistnode
