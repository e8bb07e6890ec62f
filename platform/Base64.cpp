#include "platform/Base64.h"

#include <QByteArray>
#include <algorithm>

namespace platform {
namespace {

QByteArray decodeBytes(std::string_view text) {
    // Qt skips characters outside the alphabet itself; the data end at the first padding.
    const size_t pad = text.find('=');
    const std::string_view data = pad == std::string_view::npos ? text : text.substr(0, pad);
    return QByteArray::fromBase64(QByteArray::fromRawData(data.data(), qsizetype(data.size())));
}

}  // namespace

std::string Base64::encode(const void* data, size_t length) {
    const QByteArray text =
        QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(length)).toBase64();
    // Lines of 64 characters, broken by CR LF; none after the last.
    std::string out;
    out.reserve(size_t(text.size()) + size_t(text.size()) / kLineLength * 2);
    for (qsizetype start = 0; start < text.size(); start += qsizetype(kLineLength)) {
        if (start > 0) out += "\r\n";
        out.append(text.constData() + start,
                   size_t(std::min<qsizetype>(qsizetype(kLineLength), text.size() - start)));
    }
    return out;
}

std::vector<uint8_t> Base64::decode(std::string_view text) {
    const QByteArray bytes = decodeBytes(text);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string Base64::decodeToString(std::string_view text) {
    return decodeBytes(text).toStdString();
}

}  // namespace platform
