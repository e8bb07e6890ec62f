/*
 * Turns QVariant trees and Codable records into a keyed property list archive, and reads such
 * archives back. When encoding, objects become entries of a growing table and are referred to by
 * their index in it, while plain numbers and booleans given a key go straight into the dictionary
 * that is current; encodedData joins the table to the top dictionary and closes the archiver. When
 * decoding, open checks the outer layout, and references are then followed on demand, with a state
 * and a cached value per entry. Both directions call back into records, pointing `current` at the
 * record's dictionary for the length of the call. The first error sticks, and later operations
 * then do nothing or answer empty values. Record decoders come from a process-wide table, so a
 * class must be registered before an archive holding it is decoded.
 */
#include "platform/KeyedArchive.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/AtomicFile.h"
#include "platform/PlistNode.h"

namespace platform {

using plistnode::Node;

namespace {

constexpr char kArchiverKey[] = "$archiver";
constexpr char kArchiverName[] = "NSKeyedArchiver";
constexpr char kVersionKey[] = "$version";
constexpr uint64_t kVersion = 100000;
constexpr char kTopKey[] = "$top";
constexpr char kObjectsKey[] = "$objects";
constexpr char kNullObject[] = "$null";
constexpr char kClassKey[] = "$class";
constexpr char kClassNameKey[] = "$classname";
constexpr char kClassesKey[] = "$classes";
constexpr char kUidKey[] = "CF$UID";
constexpr char kObjectsListKey[] = "NS.objects";
constexpr char kKeysListKey[] = "NS.keys";
constexpr char kTimeKey[] = "NS.time";
constexpr char kStringKey[] = "NS.string";
constexpr char kBytesKey[] = "NS.bytes";
constexpr char kDataKey[] = "NS.data";

// The mutex guards the map alone: it is held to store or look up a decoder, not while a decoder
// runs.
struct Registry {
    std::mutex mutex;
    std::map<std::string, KeyedUnarchiver::Decoder> decoders;
};

// The static is built on the first call, so setup code may register classes without regard to the
// order in which other globals are initialised.
Registry& registry() {
    static Registry instance;
    return instance;
}

Error corrupt(const std::string& description) {
    return keyedArchiveError(kCoderReadCorruptError, description);
}

// The result is a temporary. Callers take constData() inside the same call expression, and keeping
// that pointer any longer would leave it dangling.
QByteArray keyBytes(const QString& key) { return key.toUtf8(); }

// A UID node, or its XML form {"CF$UID": n}.
std::optional<uint64_t> uidOf(plist_t node) {
    // Accepting null lets callers pass the result of a dictionary lookup straight in; an absent
    // key then reads as "not a reference".
    if (!node) return std::nullopt;
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_UID) {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return uid;
    }
    // Requiring exactly one key keeps a larger dictionary that merely contains "CF$UID" from being
    // taken for a reference. {"CF$UID": 5} gives 5.
    if (type == PLIST_DICT && plist_dict_get_size(node) == 1) {
        plist_t value = plist_dict_get_item(node, kUidKey);
        if (value && plist_get_node_type(value) == PLIST_UINT) {
            uint64_t uid = 0;
            plist_get_uint_val(value, &uid);
            return uid;
        }
    }
    return std::nullopt;
}

bool isScalar(plist_type type) {
    return type == PLIST_BOOLEAN || type == PLIST_UINT || type == PLIST_REAL ||
           type == PLIST_STRING || type == PLIST_DATA || type == PLIST_DATE;
}

// Widens to double, so integers beyond 2^53 can lose their low bits; integerOf therefore reads
// integer nodes itself before falling back on this.
std::optional<double> numberOf(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return v;
        }
        case PLIST_UINT:
            return double(plistnode::integerValue(node));
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return v ? 1.0 : 0.0;
        }
        default:
            return std::nullopt;
    }
}

std::optional<qint64> integerOf(plist_t node) {
    if (plist_get_node_type(node) == PLIST_UINT) return plistnode::integerValue(node);
    auto number = numberOf(node);
    // 2^63 itself does not fit, hence the strict bound.
    if (!number || !std::isfinite(*number) || *number >= 9223372036854775808.0 ||
        *number < -9223372036854775808.0)
        return std::nullopt;
    // Converting a double outside the range of qint64 is undefined behaviour, so the checks have
    // to come first. -2^63 is itself representable, which is why the lower bound is inclusive.
    return qint64(*number);
}

}  // namespace

Error keyedArchiveError(long code, const std::string& description) {
    return Error{kCocoaErrorDomain, code, description};
}

QVariant codableVariant(CodablePtr object) { return QVariant::fromValue(std::move(object)); }

// ---------------------------------------------------------------------------------------------

struct KeyedArchiver::Impl {
    // Passed to encodeWithCoder, so a record writes through the public methods and ends up back in
    // this same state.
    KeyedArchiver& owner;
    // "$objects", made into a list once encoding ends: libplist replaces an item of a list by
    // walking the list from its start, and a container's entry is placed after its contents, so
    // an archive of 100,000 objects took minutes to make.
    std::vector<Node> objects;
    Node top{plist_new_dict()};
    // The dictionary that set writes to, borrowed and not owned: `top` at first, then that of the
    // innermost record being encoded, and null once the archive is finished.
    plist_t current = nullptr;
    std::optional<Error> error;
    // Filled by the first encodedData call. It is both the remembered answer and the mark that
    // encoding is over.
    std::optional<Result<QByteArray>> finished;
    QHash<QString, uint64_t> strings;
    // Index of each completely encoded record, keyed by address: sharing follows identity, so two
    // equal but separate records get two entries.
    std::unordered_map<const Codable*, uint64_t> records;
    // Records whose encodeWithCoder is still running; meeting one of them again means a cycle.
    std::unordered_set<const Codable*> inProgress;
    std::vector<CodablePtr> pinned;  // keeps record addresses unique while encoding
    std::map<std::string, uint64_t> classes;
    int depth = 0;

    // "$null" has to be the first entry, because UID 0 stands for nil throughout. Real objects
    // start at index 1.
    explicit Impl(KeyedArchiver& o) : owner(o) {
        current = top.get();
        append(Node(plist_new_string(kNullObject)));
    }

    bool active() const { return !error && !finished; }
    void fail(const Error& e) {
        if (!error) error = e;
    }

    // The returned index is the object's UID. Entries are replaced in place but not moved or
    // removed during encoding, so a UID already written into a container stays right.
    uint64_t append(Node node) {
        objects.push_back(std::move(node));
        return objects.size() - 1;
    }
    // Containers take their index before their contents, as the platform's archiver does.
    uint64_t reserve() { return append(Node(plist_new_string(kNullObject))); }
    // Fills a slot taken with reserve. Containers hold on to the index and not a reference, since
    // encoding their contents can make the vector reallocate.
    void place(uint64_t index, Node node) { objects[index] = std::move(node); }

    // The dictionary takes ownership of the node, hence the release. Writing a key a second time
    // replaces its earlier value.
    void set(const QString& key, Node node) {
        if (!active()) return;
        plist_dict_set_item(current, keyBytes(key).constData(), node.release());
    }

    // One class entry per name. The first NSDate appends {"$classname": "NSDate", "$classes":
    // ["NSDate", "NSObject"]}, and later dates reuse its index. For a name already known the chain
    // argument is ignored, so the first chain stands.
    uint64_t classUid(const std::string& name, const std::vector<std::string>& chain) {
        auto it = classes.find(name);
        if (it != classes.end()) return it->second;
        Node entry(plist_new_dict());
        plist_dict_set_item(entry.get(), kClassNameKey, plist_new_string(name.c_str()));
        plist_t list = plist_new_array();
        for (const std::string& c : chain)
            plist_array_append_item(list, plist_new_string(c.c_str()));
        plist_dict_set_item(entry.get(), kClassesKey, list);
        const uint64_t uid = append(std::move(entry));
        classes.emplace(name, uid);
        return uid;
    }

    // Encodes `value` as an entry of "$objects" and answers its UID (0 for nil or failure).
    uint64_t encodeValue(const QVariant& value) {
        // Nil takes no entry of its own; it is simply a reference to index 0.
        if (!active() || !value.isValid()) return 0;
        // Depth counts the encodeValue calls already open, so 256 nested levels pass and the 257th
        // fails. The ceiling is the reader's own, and it also bounds the recursion here.
        if (depth >= KeyedUnarchiver::kMaxDepth) {
            fail(keyedArchiveError(kCoderInvalidValueError, "Archived objects nest too deeply"));
            return 0;
        }
        // The switch below returns from many places, and the destructor lowers the count again on
        // each of them.
        struct DepthGuard {
            int& d;
            explicit DepthGuard(int& depth) : d(depth) { ++d; }
            ~DepthGuard() { --d; }
        } guard(depth);

        // CodablePtr is a custom metatype without a constant to switch on, so it is compared
        // before the switch.
        if (value.metaType() == QMetaType::fromType<CodablePtr>())
            return encodeRecord(value.value<CodablePtr>());
        switch (value.typeId()) {
            case QMetaType::QString: {
                const QString text = value.toString();
                auto it = strings.constFind(text);
                if (it != strings.constEnd()) return *it;
                auto node = plistnode::fromVariant(value);
                // The comma expression records the error and then yields 0 as the UID.
                if (!node) return fail(node.error()), 0;
                const uint64_t uid = append(std::move(*node));
                strings.insert(text, uid);
                return uid;
            }
            case QMetaType::QDateTime: {
                if (!value.toDateTime().isValid())
                    return fail(keyedArchiveError(kCoderInvalidValueError, "Invalid date")), 0;
                // Reserving before classUid puts the date ahead of its class entry: in an empty
                // archive the first date takes index 1 and the NSDate class entry index 2.
                const uint64_t index = reserve();
                Node dict(plist_new_dict());
                plist_dict_set_item(
                    dict.get(), kTimeKey,
                    plist_new_real(plistnode::referenceSeconds(value.toDateTime())));
                plist_dict_set_item(dict.get(), kClassKey,
                                    plist_new_uid(classUid("NSDate", {"NSDate", "NSObject"})));
                place(index, std::move(dict));
                return index;
            }
            case QMetaType::QVariantList:
            case QMetaType::QStringList: {
                // For the list "a", "b" in an empty archive, the list takes index 1, the strings 2
                // and 3 and the NSArray class entry 4, so "NS.objects" holds references 2 and 3.
                // An invalid item is written as reference 0, which keeps the positions of the
                // others. If an item fails, the partly filled list is still placed, but
                // encodedData returns the error in its stead.
                const uint64_t index = reserve();
                Node list(plist_new_array());
                for (const QVariant& item : value.toList())
                    plist_array_append_item(list.get(), plist_new_uid(encodeValue(item)));
                Node dict(plist_new_dict());
                plist_dict_set_item(dict.get(), kObjectsListKey, list.release());
                plist_dict_set_item(dict.get(), kClassKey,
                                    plist_new_uid(classUid("NSArray", {"NSArray", "NSObject"})));
                place(index, std::move(dict));
                return index;
            }
            case QMetaType::QVariantMap:
            case QMetaType::QVariantHash: {
                const uint64_t index = reserve();
                // A hash is converted to a map first, so entries are written in key order and not
                // in the hash's arbitrary order.
                const QVariantMap map = value.toMap();
                Node keys(plist_new_array());
                Node values(plist_new_array());
                // Keys and values are paired by position, so both lists must grow together. Keys
                // share the string table with values: {"x": "x"} refers to one string entry from
                // both lists.
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    plist_array_append_item(keys.get(), plist_new_uid(encodeValue(it.key())));
                    plist_array_append_item(values.get(), plist_new_uid(encodeValue(it.value())));
                }
                Node dict(plist_new_dict());
                plist_dict_set_item(dict.get(), kKeysListKey, keys.release());
                plist_dict_set_item(dict.get(), kObjectsListKey, values.release());
                plist_dict_set_item(
                    dict.get(), kClassKey,
                    plist_new_uid(classUid("NSDictionary", {"NSDictionary", "NSObject"})));
                place(index, std::move(dict));
                return index;
            }
            default: {
                // Numbers, booleans and data sit directly in "$objects".
                auto node = plistnode::fromVariant(value);
                if (!node) {
                    fail(keyedArchiveError(kCoderInvalidValueError, node.error().description));
                    return 0;
                }
                // There is no sharing here as there is for strings: the number 7 encoded twice
                // takes two entries.
                return append(std::move(*node));
            }
        }
    }

    // Gives a record its index, lets it write its own keys into a fresh dictionary and then fills
    // the slot. A record met again after it is complete answers with its first index, so shared
    // references stay shared.
    uint64_t encodeRecord(const CodablePtr& record) {
        if (!record) return 0;
        if (auto it = records.find(record.get()); it != records.end()) return it->second;
        if (inProgress.count(record.get())) {
            fail(keyedArchiveError(kCoderInvalidValueError,
                                   "The record " + record->className() + " contains itself"));
            return 0;
        }
        // A record created on the fly inside encodeWithCoder could otherwise be freed and its
        // address reused by another, and the lookup by address above would then answer with the
        // wrong index.
        pinned.push_back(record);
        inProgress.insert(record.get());
        const uint64_t index = reserve();
        Node dict(plist_new_dict());
        // Records nest, so the outer record's dictionary is put back afterwards; without that, its
        // remaining keys would land in the inner record.
        plist_t saved = current;
        current = dict.get();
        record->encodeWithCoder(owner);
        current = saved;
        inProgress.erase(record.get());
        // After a failure the placeholder stays in the slot, which does no harm because
        // encodedData then returns the error and builds no archive.
        if (!active()) return 0;
        // Set after the record's own keys, so that a key of the same name written by the record is
        // overwritten and the class reference holds.
        plist_dict_set_item(dict.get(), kClassKey,
                            plist_new_uid(classUid(record->className(), record->classChain())));
        place(index, std::move(dict));
        // Entered only now that the record is complete; until then inProgress answers for it.
        records.emplace(record.get(), index);
        return index;
    }
};

KeyedArchiver::KeyedArchiver() : d(std::make_unique<Impl>(*this)) {}
KeyedArchiver::~KeyedArchiver() = default;

// The object is encoded before its key is set, and by then any nested record has restored
// `current`. Nil still writes the key, as reference 0, so the reader finds the key present with an
// invalid value.
void KeyedArchiver::encodeObject(const QVariant& object, const QString& key) {
    if (!d->active()) return;
    const uint64_t uid = d->encodeValue(object);
    d->set(key, Node(plist_new_uid(uid)));
}
void KeyedArchiver::encodeObject(const CodablePtr& object, const QString& key) {
    encodeObject(object ? codableVariant(object) : QVariant(), key);
}
// Stored as a reference into "$objects", unlike the numbers and booleans below, which sit directly
// under their key. A null QString still makes a valid QVariant, so it is kept as text and not as
// nil.
void KeyedArchiver::encodeString(const QString& value, const QString& key) {
    encodeObject(QVariant(value), key);
}
void KeyedArchiver::encodeBool(bool value, const QString& key) {
    d->set(key, Node(plist_new_bool(value)));
}
void KeyedArchiver::encodeInt(int value, const QString& key) { encodeInteger(value, key); }
// The node constructor takes an unsigned value, so a negative one goes in as its 64-bit two's
// complement pattern: -1 becomes 18446744073709551615.
void KeyedArchiver::encodeInteger(qint64 value, const QString& key) {
    d->set(key, Node(plist_new_uint(uint64_t(value))));
}
void KeyedArchiver::encodeFloat(float value, const QString& key) { encodeDouble(value, key); }
void KeyedArchiver::encodeDouble(double value, const QString& key) {
    d->set(key, Node(plist_new_real(value)));
}

void KeyedArchiver::failWithError(const Error& error) { d->fail(error); }
bool KeyedArchiver::failed() const { return d->error.has_value(); }

Result<QByteArray> KeyedArchiver::encodedData(PropertyListFormat format) {
    // Encoding ends once. Later calls repeat the first result, whatever format they ask for.
    if (d->finished) return *d->finished;
    if (d->error) {
        d->finished.emplace(*d->error);
        return *d->finished;
    }
    Node root(plist_new_dict());
    plist_dict_set_item(root.get(), kArchiverKey, plist_new_string(kArchiverName));
    plist_dict_set_item(root.get(), kVersionKey, plist_new_uint(kVersion));
    // Ownership of the top dictionary passes to `root` here, so nothing may be written through
    // `current` after this; it is cleared below, and `finished` makes later encode calls return
    // early.
    plist_dict_set_item(root.get(), kTopKey, d->top.release());
    plist_t objects = plist_new_array();
    // Appending in table order is what makes UID n match position n of the array.
    for (Node& object : d->objects) plist_array_append_item(objects, object.release());
    d->objects.clear();
    plist_dict_set_item(root.get(), kObjectsKey, objects);
    d->current = nullptr;
    d->finished.emplace(plistnode::serialize(root.get(), format));
    return *d->finished;
}

// A nil root is no error: the archive is written with "root" referring to index 0.
Result<QByteArray> KeyedArchiver::archivedDataWithRootObject(const QVariant& root,
                                                             PropertyListFormat format) {
    KeyedArchiver archiver;
    archiver.encodeObject(root, kKeyedArchiveRootKey);
    return archiver.encodedData(format);
}

Result<QByteArray> KeyedArchiver::archivedDataWithRootObject(const CodablePtr& root,
                                                             PropertyListFormat format) {
    return archivedDataWithRootObject(root ? codableVariant(root) : QVariant(), format);
}

Status KeyedArchiver::archiveRootObject(const QVariant& root, const std::string& path,
                                        PropertyListFormat format) {
    auto data = archivedDataWithRootObject(root, format);
    // An encoding error returns before the file is touched.
    if (!data) return data.error();
    return writeFileAtomically(path, std::string_view(data->constData(), size_t(data->size())));
}

// ---------------------------------------------------------------------------------------------

struct KeyedUnarchiver::Impl {
    KeyedUnarchiver& owner;
    // Owns the whole tree. The pointers in `objects` and `current` point into it, so it has to
    // stay in place as long as they are used.
    Node root;
    std::vector<plist_t> objects;  // "$objects", reached by reference in any order
    std::set<std::string> allowed;
    int maxDepth;
    std::optional<Error> error;
    plist_t current = nullptr;
    enum : uint8_t { kNew, kDecoding, kDone };
    // `state` and `cache` run parallel to `objects`, so one bounds check on a UID covers all
    // three.
    std::vector<uint8_t> state;
    std::vector<QVariant> cache;
    int depth = 0;

    // The limit is clamped to 1..kMaxDepth: 0 becomes 1, and 1000 becomes 256.
    Impl(KeyedUnarchiver& o, std::set<std::string> a, int depthLimit)
        : owner(o), allowed(std::move(a)), maxDepth(std::clamp(depthLimit, 1, kMaxDepth)) {}

    void fail(const Error& e) {
        if (!error) error = e;
    }
    // Lets a decoding step record the failure and return an empty value in one statement. If an
    // error is already set, that one is kept.
    QVariant failed(const std::string& description) {
        fail(corrupt(description));
        return QVariant();
    }

    // Checks the outer layout and stops at the first failure. `current` is set last, so after a
    // failure it is still null and lookups find nothing. "$version" is not looked at.
    void open(const QByteArray& data) {
        auto parsed = plistnode::parse(data.constData(), size_t(data.size()));
        if (!parsed)
            return fail(
                corrupt("The archive is not a property list: " + parsed.error().description));
        root = std::move(*parsed);
        if (plist_get_node_type(root.get()) != PLIST_DICT)
            return fail(corrupt("The archive is not a dictionary"));
        plist_t archiver = plist_dict_get_item(root.get(), kArchiverKey);
        if (!archiver || plist_get_node_type(archiver) != PLIST_STRING ||
            plistnode::stringValue(archiver) != QLatin1String(kArchiverName))
            return fail(corrupt("The archive has no \"$archiver\" NSKeyedArchiver"));
        plist_t list = plist_dict_get_item(root.get(), kObjectsKey);
        if (!list || plist_get_node_type(list) != PLIST_ARRAY)
            return fail(corrupt("The archive has no \"$objects\" array"));
        plist_t top = plist_dict_get_item(root.get(), kTopKey);
        if (!top || plist_get_node_type(top) != PLIST_DICT)
            return fail(corrupt("The archive has no \"$top\" dictionary"));
        objects = plistnode::arrayItems(list);
        state.assign(objects.size(), kNew);
        cache.resize(objects.size());
        current = top;
    }

    // Null means an absent key, but also any earlier error; this is how the scalar readers fall
    // back to their defaults once decoding has failed.
    plist_t valueFor(const QString& key) const {
        if (error || !current) return nullptr;
        return plist_dict_get_item(current, keyBytes(key).constData());
    }

    // The value under `key` read by `read`: nothing when absent, a failure when unreadable.
    template <class Read>
    auto scalar(const QString& key, Read read, const char* kind) -> decltype(read(nullptr)) {
        // The read(nullptr) in the return type is unevaluated and serves only to name the type;
        // the reader runs only on a node that exists.
        plist_t node = valueFor(key);
        if (!node) return std::nullopt;
        auto value = read(node);
        if (!value) fail(corrupt("The value for " + key.toStdString() + " is not " + kind));
        return value;
    }

    // An entry of "$objects" that must be a dictionary (a class entry or an object).
    plist_t dictAt(uint64_t uid) {
        // Index 0 is "$null" and cannot be a class entry, so it is refused along with indexes past
        // the end.
        if (uid == 0 || uid >= objects.size()) return nullptr;
        plist_t node = objects[uid];
        return plist_get_node_type(node) == PLIST_DICT ? node : nullptr;
    }

    QVariant decodeNode(plist_t node) {
        if (!node) return QVariant();
        // References are tested first because their XML form is a dictionary, which would
        // otherwise end in the failure below.
        if (auto uid = uidOf(node)) return decodeUid(*uid);
        if (isScalar(plist_get_node_type(node))) {
            auto value = plistnode::toVariant(node);
            return value ? *value : failed(value.error().description);
        }
        return failed("A value is neither a reference nor a plain value");
    }

    // Decodes an entry at most once. The order of the checks matters: a finished entry is answered
    // from the cache before the loop and depth checks, so shared objects cost no nesting and a
    // shared record comes back as the same pointer.
    QVariant decodeUid(uint64_t uid) {
        if (error) return QVariant();
        if (uid == 0) return QVariant();
        if (uid >= objects.size())
            return failed("Reference " + std::to_string(uid) + " out of range");
        if (state[uid] == kDone) return cache[uid];
        // The entry is still being decoded further up the call stack, as when entry 3 is a list
        // that holds reference 3.
        if (state[uid] == kDecoding) return failed("The archive's references loop");
        // With a limit of 1 a root string decodes, but a root list holding a string fails on that
        // string.
        if (depth >= maxDepth) return failed("The archive nests too deeply");
        state[uid] = kDecoding;
        ++depth;
        QVariant value = decodeEntry(objects[uid]);
        --depth;
        // The entry is left marked as decoding, which no longer matters because the error check at
        // the top answers first from now on.
        if (error) return QVariant();
        state[uid] = kDone;
        cache[uid] = value;
        return value;
    }

    // Every element of an "NS.objects" / "NS.keys" array, decoded.
    std::optional<QVariantList> decodeList(plist_t dict, const char* key) {
        // Answers nothing only on failure; an empty array gives an empty list.
        plist_t list = plist_dict_get_item(dict, key);
        if (!list || plist_get_node_type(list) != PLIST_ARRAY) {
            failed(std::string("A collection has no \"") + key + "\" array");
            return std::nullopt;
        }
        QVariantList items;
        const std::vector<plist_t> refs = plistnode::arrayItems(list);
        items.reserve(qsizetype(refs.size()));
        for (plist_t item : refs) {
            auto uid = uidOf(item);
            if (!uid) {
                failed("A collection holds something other than references");
                return std::nullopt;
            }
            items.append(decodeUid(*uid));
            // Reference 0 legitimately yields an invalid QVariant that keeps its place in the
            // list, so failure has to be read from `error` and not from the item.
            if (error) return std::nullopt;
        }
        return items;
    }

    QVariant decodeEntry(plist_t node) {
        const plist_type type = plist_get_node_type(node);
        if (isScalar(type)) {
            auto value = plistnode::toVariant(node);
            return value ? *value : failed(value.error().description);
        }
        // A lone {"CF$UID": n} as an entry would be a reference to a reference; it is refused, not
        // followed.
        if (type != PLIST_DICT || uidOf(node)) return failed("An object is not a dictionary");
        auto classUid = uidOf(plist_dict_get_item(node, kClassKey));
        if (!classUid) return failed("An object has no \"$class\"");
        // Class entries are read straight from the table, without decodeUid, so they neither count
        // towards the depth nor take a place in the cache.
        plist_t classEntry = dictAt(*classUid);
        plist_t nameNode = classEntry ? plist_dict_get_item(classEntry, kClassNameKey) : nullptr;
        if (!nameNode || plist_get_node_type(nameNode) != PLIST_STRING)
            return failed("An object's class entry is missing or malformed");
        const QString className = plistnode::stringValue(nameNode);

        if (className == "NSArray" || className == "NSMutableArray" || className == "NSSet" ||
            className == "NSMutableSet" || className == "NSOrderedSet" ||
            className == "NSMutableOrderedSet") {
            // Sets decode to a plain QVariantList in stored order, with duplicates kept.
            auto items = decodeList(node, kObjectsListKey);
            return items ? QVariant(std::move(*items)) : QVariant();
        }
        if (className == "NSDictionary" || className == "NSMutableDictionary") {
            auto keys = decodeList(node, kKeysListKey);
            if (!keys) return QVariant();
            auto values = decodeList(node, kObjectsListKey);
            if (!values) return QVariant();
            if (keys->size() != values->size())
                return failed("A dictionary's keys and objects differ in number");
            QVariantMap map;
            for (qsizetype i = 0; i < keys->size(); ++i) {
                // A nil key is refused here too, since an invalid QVariant is not a string. For a
                // repeated key the later value replaces the earlier one.
                if ((*keys)[i].typeId() != QMetaType::QString)
                    return failed("A dictionary key is not a string");
                map.insert((*keys)[i].toString(), (*values)[i]);
            }
            return map;
        }
        if (className == "NSDate") {
            plist_t time = plist_dict_get_item(node, kTimeKey);
            // numberOf also accepts integer nodes, so a time stored as a whole number is read as
            // well.
            auto seconds = time ? numberOf(time) : std::nullopt;
            if (!seconds) return failed("A date has no \"NS.time\" number");
            QDateTime date = plistnode::dateFromReferenceSeconds(*seconds);
            return date.isValid() ? QVariant(date) : failed("A date is out of range");
        }
        if (className == "NSString" || className == "NSMutableString") {
            plist_t text = plist_dict_get_item(node, kStringKey);
            if (text && plist_get_node_type(text) == PLIST_STRING)
                return plistnode::stringValue(text);
            // Used when "NS.string" is absent or not text; the bytes are read as UTF-8.
            plist_t bytes = plist_dict_get_item(node, kBytesKey);
            if (bytes && plist_get_node_type(bytes) == PLIST_DATA) {
                uint64_t length = 0;
                const char* p = plist_get_data_ptr(bytes, &length);
                return QString::fromUtf8(p, qsizetype(length));
            }
            return failed("A string object has no text");
        }
        if (className == "NSData" || className == "NSMutableData") {
            plist_t bytes = plist_dict_get_item(node, kDataKey);
            if (!bytes || plist_get_node_type(bytes) != PLIST_DATA)
                return failed("A data object has no bytes");
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(bytes, &length);
            // Copies the bytes, because the pointer leads into the tree and the result may outlive
            // the unarchiver. The explicit length keeps zero bytes within the data.
            return QByteArray(p, qsizetype(length));
        }
        if (className == "NSNull") return QVariant();
        // The names handled above need neither permission nor a decoder; every other class name
        // has to pass both checks in decodeRecord.
        return decodeRecord(className.toStdString(), node);
    }

    QVariant decodeRecord(const std::string& className, plist_t node) {
        // Registration alone is not enough: the registry is shared by the process, while this set
        // states what the caller expects from this archive.
        if (!allowed.count(className))
            return failed("The archive holds an unexpected class " + className);
        Decoder decoder;
        {
            // The decoder is copied out and the lock released before it runs. A decoder may read
            // nested records and so come back here, and locking the same std::mutex again on one
            // thread would be undefined behaviour, typically a deadlock.
            Registry& r = registry();
            std::lock_guard lock(r.mutex);
            auto it = r.decoders.find(className);
            if (it != r.decoders.end()) decoder = it->second;
        }
        if (!decoder) return failed("No decoder is registered for the class " + className);
        // The decoder reads its keys through `current`, so it is pointed at this record for the
        // call and then put back for the enclosing one.
        plist_t saved = current;
        current = node;
        CodablePtr record = decoder(owner);
        current = saved;
        // A record returned after an error is dropped, since some of its fields may have been
        // filled with default values.
        if (error) return QVariant();
        if (!record) return failed("The class " + className + " refused its archive");
        return codableVariant(std::move(record));
    }
};

KeyedUnarchiver::KeyedUnarchiver(const QByteArray& data, std::set<std::string> allowedClasses,
                                 int maxDepth)
    : d(std::make_unique<Impl>(*this, std::move(allowedClasses), maxDepth)) {
    d->open(data);
}
KeyedUnarchiver::~KeyedUnarchiver() = default;

const std::optional<Error>& KeyedUnarchiver::error() const { return d->error; }
void KeyedUnarchiver::failWithError(const Error& error) { d->fail(error); }

bool KeyedUnarchiver::containsValueForKey(const QString& key) const {
    return d->valueFor(key) != nullptr;
}

QVariant KeyedUnarchiver::decodeObject(const QString& key) {
    return d->decodeNode(d->valueFor(key));
}

// An absent key and a stored nil both give a null string without an error; a number or list under
// the key fails the whole decode.
QString KeyedUnarchiver::decodeString(const QString& key) {
    const QVariant value = decodeObject(key);
    if (!value.isValid()) return QString();
    if (value.typeId() != QMetaType::QString) {
        d->failed("The value for " + key.toStdString() + " is not a string");
        return QString();
    }
    return value.toString();
}

// Any number is accepted and only zero is false, so 1, 2 and 0.5 all read as true.
bool KeyedUnarchiver::decodeBool(const QString& key) {
    return d->scalar(key, numberOf, "a boolean").value_or(0) != 0;
}

qint64 KeyedUnarchiver::decodeInteger(const QString& key) {
    return d->scalar(key, integerOf, "an integer").value_or(0);
}

int KeyedUnarchiver::decodeInt(const QString& key) {
    const qint64 value = decodeInteger(key);
    // A value such as 2147483648 fails decoding here, where a bare cast would change it silently.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        d->failed("The value for " + key.toStdString() + " does not fit a 32-bit integer");
        return 0;
    }
    return int(value);
}

double KeyedUnarchiver::decodeDouble(const QString& key) {
    return d->scalar(key, numberOf, "a number").value_or(0);
}

float KeyedUnarchiver::decodeFloat(const QString& key) { return float(decodeDouble(key)); }

// Calls integerOf directly and not through scalar, so text under the key gives nothing and leaves
// the unarchiver usable.
std::optional<qint64> KeyedUnarchiver::decodeIntegerIfPresent(const QString& key) {
    plist_t node = d->valueFor(key);
    return node ? integerOf(node) : std::nullopt;
}

Result<QVariant> KeyedUnarchiver::unarchivedObject(const QByteArray& data,
                                                   const std::set<std::string>& allowedClasses,
                                                   int maxDepth) {
    KeyedUnarchiver unarchiver(data, allowedClasses, maxDepth);
    QVariant root = unarchiver.decodeObject(kKeyedArchiveRootKey);
    // The error has to be checked before the value is used: a nil root, or an archive without a
    // "root" key, succeeds with an invalid QVariant, which looks the same as a failed decode.
    if (unarchiver.error()) return *unarchiver.error();
    return root;
}

Result<QVariant> KeyedUnarchiver::unarchiveObjectWithFile(
    const std::string& path, const std::set<std::string>& allowedClasses) {
    auto bytes = readWholeFile(path);
    if (!bytes) return bytes.error();
    return unarchivedObject(QByteArray::fromStdString(*bytes), allowedClasses);
}

void KeyedUnarchiver::registerClass(const std::string& className, Decoder decoder) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Replaces any decoder already stored under the name. A decode that has already copied the old
    // one carries on with it.
    r.decoders[className] = std::move(decoder);
}

}  // namespace platform
