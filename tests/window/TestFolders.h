#pragma once
// A window test's own folders: a temporary folder (its defaults file and whatever else the test
// keeps there), with the app's caches and documents pointed into it while the object lives and
// pointed back when it goes. Declared before the screens it serves, it outlives them.
#include <QString>
#include <QTemporaryDir>

#include "platform/Paths.h"

namespace windowtest {

class TestFolders {
public:
    TestFolders() {
        if (!dir_.isValid()) return;
        platform::paths::setCachesDirectory(filePath("Caches").toStdString());
        platform::paths::setDocumentsDirectory(filePath("Documents").toStdString());
    }
    ~TestFolders() {
        platform::paths::setCachesDirectory("");
        platform::paths::setDocumentsDirectory("");
    }
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

}  // namespace windowtest
