#pragma once
// gzip and zlib compression of byte buffers through zlib. Part of the platform layer: the
// data services and the streaming code both use it.
#include <QByteArray>
#include <optional>

// Inflation stops with an error past this many output bytes: the largest files inflated here
// (location tiles, property lists) are well under a megabyte, and a deflate stream can
// expand about a thousandfold, so a small download must not be able to claim gigabytes.
constexpr qsizetype kGzipInflateDefaultLimit = qsizetype(64) << 20;

// Expands gzip or zlib data (told apart by the header). Empty data comes back as it is;
// damaged or truncated data, or output beyond maxOutput bytes, gives nullopt.
std::optional<QByteArray> gzipInflate(const QByteArray& data,
                                      qsizetype maxOutput = kGzipInflateDefaultLimit);

// Compresses data into one gzip member. Empty data comes back as it is; nullopt when the
// compressor cannot be set up or fails.
std::optional<QByteArray> gzipDeflate(const QByteArray& data);
