#include "platform/NSDataExtension.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// zlib counts in 32-bit units: feed larger buffers in pieces.
constexpr qsizetype kMaxChunk = qsizetype(1) << 30;
constexpr qsizetype kMaxOutputBound = qsizetype(1) << 40;

void FeedInput(z_stream& stream, const char*& next, qsizetype& left) {
    if (stream.avail_in != 0 || left == 0) return;
    const qsizetype chunk = std::min(left, kMaxChunk);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
    stream.avail_in = uInt(chunk);
    next += chunk;
    left -= chunk;
}

}  // namespace

std::optional<QByteArray> gzipInflate(const QByteArray& data, qsizetype maxOutput) {
    const qsizetype n = data.size();
    if (n == 0) return data;
    if (maxOutput <= 0) return std::nullopt;

    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return std::nullopt;  // gzip or zlib header
    const char* next = data.constData();
    qsizetype left = n;
    // One byte of room past the limit lets a stream of exactly maxOutput bytes reach its end.
    const qsizetype limit = maxOutput < kMaxOutputBound ? maxOutput + 1 : maxOutput;
    // Grows by half the input, or by half of what is there when that is more, so that a
    // stream that expands a thousandfold does not cost a thousand reallocations.
    QByteArray out(std::min(n + n / 2, limit), Qt::Uninitialized);
    qsizetype produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (produced == out.size()) {
            if (out.size() >= limit) break;
            const qsizetype step = std::max({n / 2, out.size() / 2, qsizetype(1)});
            out.resize(std::min(out.size() + step, limit));
        }
        FeedInput(stream, next, left);
        const qsizetype room = std::min(out.size() - produced, kMaxChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_SYNC_FLUSH);
        produced += room - qsizetype(stream.avail_out);
    }
    const bool ended = inflateEnd(&stream) == Z_OK;
    if (status != Z_STREAM_END || !ended || produced > maxOutput) return std::nullopt;
    out.truncate(produced);
    out.squeeze();
    return out;
}

std::optional<QByteArray> gzipDeflate(const QByteArray& data) {
    if (data.isEmpty()) return data;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return std::nullopt;
    const char* next = data.constData();
    qsizetype left = data.size();
    constexpr qsizetype kStep = 16384;
    QByteArray out(kStep, Qt::Uninitialized);
    qsizetype produced = 0;
    int status = Z_OK;
    while (status == Z_OK || status == Z_BUF_ERROR) {
        if (produced == out.size()) out.resize(out.size() + kStep);
        FeedInput(stream, next, left);
        const qsizetype room = std::min(out.size() - produced, kMaxChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = uInt(room);
        // Z_FINISH only once every piece of the input is handed over.
        status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        produced += room - qsizetype(stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_out != 0) break;  // no progress possible
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    out.truncate(produced);
    out.squeeze();
    return out;
}
