#pragma once
// Writes one image as a compressed PNG into the resources folder, saying so when it cannot.
#include <QDir>
#include <QImage>
#include <cstdio>

inline bool savePng(const QImage& image, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG", 9)) {
        std::fprintf(stderr, "makeimages: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
