/*
 * Turns a product's path pattern and one image request into the path to download, and moves the
 * product's fields to and from a keyed archive. Both public expansion calls end in expand(), which
 * fills in a copy of the pattern, so one product can serve many requests. The expansion lock
 * guards the date formatter, which is built on the first call and then kept. The text setters take
 * no lock, so pattern and date format have to be settled before the product is shared between
 * threads.
 */
#include "streaming/MapParameterDescriptor.h"

#include <QString>
#include <cstdio>

#include "streaming/MapCatalogueArchive.h"
#include "streaming/MapService.h"
#include "streaming/NGImageDescriptor.h"

namespace streaming {
namespace {

// Folds ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass unchanged and can be compared one by one.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A character that continues a word: letters, marks, decimal digits and connector
// punctuation such as "_", in any script.
bool continuesWord(std::string_view text, size_t pos) {
    // The end of the text ends a word too, so a placeholder in last position is still replaced.
    if (pos >= text.size()) return false;
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) return std::isalnum(c) || c == '_';
    // The lead byte gives the length of the UTF-8 sequence, for example 3 for 0xE2. The minimum
    // below keeps a sequence cut off by the end of the text from being read past it.
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    const QString s =
        QString::fromUtf8(text.data() + pos, qsizetype(std::min(len, text.size() - pos)));
    if (s.isEmpty()) return false;
    const char32_t cp = s.toUcs4().value(0);
    const QChar::Category cat = QChar::category(cp);
    // U+200C and U+200D, the zero-width non-joiner and joiner, occur inside words of some scripts,
    // so they count as continuing one although they are neither letters nor marks.
    return QChar::isLetter(cp) || QChar::isMark(cp) || cat == QChar::Number_DecimalDigit ||
           cat == QChar::Punctuation_Connector || cp == 0x200C || cp == 0x200D;
}

// The format must take exactly one long. The buffer has room for the 20 characters of the longest
// 64-bit value with its sign.
std::string formatLong(const char* format, long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string formatBound(double value) {
    char buf[64];
    // Going through float first limits the bound to single precision: 179.99999 becomes the
    // nearest float, 179.9999847, and is written as "179.99998".
    std::snprintf(buf, sizeof buf, "%2.5f", double(float(value)));
    return buf;
}

}  // namespace

void replacePlaceholder(std::string& text, std::string_view placeholder, std::string_view value) {
    // The result is built apart from the source, so an inserted value is not scanned again in this
    // pass. Later calls on the same text do scan it, which makes the order of the replacements
    // matter.
    std::string out;
    size_t copied = 0, pos = 0;
    while (pos + placeholder.size() <= text.size()) {
        bool match = true;
        for (size_t i = 0; i < placeholder.size() && match; ++i)
            match = asciiLower(text[pos + i]) == asciiLower(placeholder[i]);
        // The check on the next character keeps a short name from eating the start of a longer
        // one: "$col" is replaced in "$col/7" but not in "$colour" or "$col_2".
        if (match && !continuesWord(text, pos + placeholder.size())) {
            out.append(text, copied, pos - copied);
            out.append(value);
            pos += placeholder.size();
            copied = pos;
        } else {
            ++pos;
        }
    }
    // A match moves this index by at least the length of the placeholder, so zero means the text
    // can stay as it is.
    if (copied == 0) return;  // nothing matched
    out.append(text, copied, std::string::npos);
    text = std::move(out);
}

float MapParameterDescriptor::readOpacityRule() { return readOpacity(opacity_); }

std::optional<std::string> MapParameterDescriptor::patternWithImageDescriptor(
    const NGImageDescriptor& request) {
    // Type 1 gets the bounds as well; any other value, including the initial 0, goes through the
    // tile expansion.
    if (serviceType_ == 1) return wmsPatternWithImageDescriptor(request);
    return expand(request, false);
}

std::optional<std::string> MapParameterDescriptor::wmsPatternWithImageDescriptor(
    const NGImageDescriptor& request) {
    return expand(request, true);
}

std::optional<std::string> MapParameterDescriptor::expand(const NGImageDescriptor& request,
                                                          bool withBounds) {
    // Held for the whole expansion, because tile queues share the product and its one formatter.
    std::lock_guard lock(expansionMutex_);
    if (!dateFormatter_) {
        // Taken from dateFormat once: a later change of the format does not reach it.
        dateFormatter_.emplace(dateFormat_);
        dateFormatter_->setAmSymbol("");
        dateFormatter_->setPmSymbol("");
    }
    // Tested after the formatter is built, so even a call without a pattern fixes the date format
    // for the calls that follow.
    if (pattern_.empty()) return std::nullopt;

    std::string text = pattern_;
    // A value that cannot be formed leaves its placeholder in place.
    if (request.dtg().isValid()) {
        if (auto date = dateFormatter_->format(request.dtg()))
            replacePlaceholder(text, "$dtg", *date);
    }
    replacePlaceholder(text, "$lvl", formatLong("%ld", request.zoomLevel()));
    // Columns and rows are padded to four digits: 7 becomes "0007", while 12345 keeps its five.
    // Zoom and pressure levels are written without padding.
    replacePlaceholder(text, "$col", formatLong("%04ld", request.col()));
    replacePlaceholder(text, "$row", formatLong("%04ld", request.row()));
    replacePlaceholder(text, "$pressurelevel", formatLong("%ld", request.pressureLevel()));
    // Without a file name "$filename" stays in the path, like a date that cannot be formed.
    if (!request.filename().empty()) replacePlaceholder(text, "$filename", request.filename());

    if (withBounds) {
        const float col = float(request.col()), row = float(request.row());
        const float zoom = float(request.zoomLevel());
        replacePlaceholder(text, "$minLon", formatBound(MapService::longitudeForX(col, zoom)));
        replacePlaceholder(text, "$minLat", formatBound(MapService::latitudeForY(row + 1, zoom)));
        replacePlaceholder(text, "$maxLon", formatBound(MapService::longitudeForX(col + 1, zoom)));
        replacePlaceholder(text, "$maxLat", formatBound(MapService::latitudeForY(row, zoom)));
    }
    return text;
}

std::string MapParameterDescriptor::description() const {
    std::string levels;
    for (size_t i = 0; i < pressureLevels_.size(); ++i)
        levels += (i ? ", " : "") + pressureLevels_[i];
    return "<MapParameterDescriptor name=" + name_ + " id=" + paramID_ + " desc=" + desc_ +
           " baseURL=" + baseURL_ + " pattern=" + pattern_ + " pressureLevels=(" + levels + ")>";
}

// Gives the number of pressure levels where description() lists them.
std::string MapParameterDescriptor::customDescription() const {
    return "<MapParameterDescriptor name=" + name_ + " id=" + paramID_ + " desc=" + desc_ +
           " baseURL=" + baseURL_ + " pattern=" + pattern_ +
           " pressureLevels=" + std::to_string(pressureLevels_.size()) + ">";
}

// The keys must match those in initWithCoder(). The formatter is left out and is built again from
// the archived date format when first needed.
void MapParameterDescriptor::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeText(coder, name_, "name");
    encodeText(coder, paramID_, "paramID");
    encodeText(coder, desc_, "desc");
    // An absent value is written as an invalid variant, which keeps it apart from a present but
    // empty text.
    coder.encodeObject(transparent_ ? QVariant(QString::fromStdString(*transparent_)) : QVariant(),
                       "transparent");
    encodeText(coder, baseURL_, "baseURL");
    encodeText(coder, pattern_, "pattern");
    coder.encodeObject(mapArea_, "mapArea");
    encodeText(coder, legend_, "legend");
    encodeText(coder, dateFormat_, "dateFormat");
    QStringList levels;
    for (const auto& l : pressureLevels_) levels.append(QString::fromStdString(l));
    coder.encodeObject(QVariant(levels), "pressureLevels");
    coder.encodeObject(ngAlias_ ? QVariant(qint64(*ngAlias_)) : QVariant(), "ngAlias");
    coder.encodeBool(preview_, "preview");
    coder.encodeBool(forecast_, "forecast");
    coder.encodeFloat(opacity_, "opacity");  // as stored, not as read
    coder.encodeInteger(serviceType_, "serviceType");
}

void MapParameterDescriptor::initWithCoder(platform::KeyedUnarchiver& coder) {
    name_ = decodeText(coder, "name");
    paramID_ = decodeText(coder, "paramID");
    desc_ = decodeText(coder, "desc");
    const QVariant transparent = coder.decodeObject("transparent");
    // Anything but a string leaves the field as it was, which on a new product means absent.
    if (transparent.typeId() == QMetaType::QString)
        transparent_ = transparent.toString().toStdString();
    baseURL_ = decodeText(coder, "baseURL");
    pattern_ = decodeText(coder, "pattern");
    mapArea_ = coder.decodeObjectOfClass<MapArea>("mapArea");
    legend_ = decodeText(coder, "legend");
    // The default applies to new products only: an archive without the key leaves it empty.
    dateFormat_ = decodeText(coder, "dateFormat");
    pressureLevels_.clear();
    // Entries that are not strings are dropped, and a missing list gives no levels.
    for (const QVariant& v : coder.decodeObject("pressureLevels").toList())
        if (v.typeId() == QMetaType::QString) pressureLevels_.push_back(v.toString().toStdString());
    const QVariant alias = coder.decodeObject("ngAlias");
    bool isNumber = false;
    const qlonglong aliasValue = alias.toLongLong(&isNumber);
    // The string test is needed because a text such as "12" would convert to a number as well;
    // only a value archived as a number is taken as an alias.
    if (alias.isValid() && alias.typeId() != QMetaType::QString && isNumber) ngAlias_ = aliasValue;
    preview_ = coder.decodeBool("preview");
    forecast_ = coder.decodeBool("forecast");
    opacity_ = coder.decodeFloat("opacity");
    // An archive of another form may lack it or hold no number: then a tile product.
    serviceType_ = std::uint32_t(coder.decodeIntegerIfPresent("serviceType").value_or(0));
}

}  // namespace streaming
