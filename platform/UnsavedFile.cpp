#include "platform/UnsavedFile.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"

namespace platform {
namespace {

struct Failure {
    UnsavedFile file;
    bool told = false;  // the window was given it
};

struct Failures {
    std::mutex mutex;
    std::vector<Failure> files;
    bool tellScheduled = false;
    bool held = false;  // the quit tells them
};

Failures& failures() {
    static auto* kept = new Failures();  // kept past exit: a write at exit may still fail
    return *kept;
}

QString text(const char* key) { return Localization::appString(key); }

// Main loop: the failures not told yet, as one report (a save fails for several files at once
// when their folder goes).
void tellNewFailures() {
    std::vector<UnsavedFile> untold;
    {
        Failures& f = failures();
        std::lock_guard lock(f.mutex);
        f.tellScheduled = false;
        if (f.held) return;
        for (Failure& failure : f.files)
            if (!failure.told) {
                failure.told = true;
                untold.push_back(failure.file);
            }
    }
    if (!untold.empty())
        AlertPresenter::presentWhenShown(unsavedDataTitle(), unsavedDataMessage(untold, false),
                                         text("OK"));
}

}  // namespace

QString unsavedDataTitle() { return text("Changes cannot be saved"); }

QString unsavedDataMessage(const std::vector<UnsavedFile>& files, bool quitting) {
    QStringList lines;
    for (const UnsavedFile& file : files)
        lines << Localization::format(text("Your changes cannot be saved: %@"),
                                      {QString::fromStdString(file.why)});
    lines << (quitting ? text("nubiglobe quits without them: what changed since the last save "
                              "is lost.")
                       : text("nubiglobe keeps them while it runs and saves them as soon as "
                              "the file can be written."));
    return lines.join(QStringLiteral("\n\n"));
}

void reportUnsavedFile(const std::string& path, const std::string& why) {
    bool schedule = false, news = true;
    {
        Failures& f = failures();
        std::lock_guard lock(f.mutex);
        auto it = std::find_if(f.files.begin(), f.files.end(),
                               [&](const Failure& failure) { return failure.file.path == path; });
        // A save that keeps failing (each return from the background, each answer kept at
        // once) is told once; the quit tells it again.
        if (it != f.files.end()) {
            news = it->file.why != why;
            it->file.why = why;
        } else {
            f.files.push_back({{path, why}});
            schedule = !f.tellScheduled;
            f.tellScheduled = true;
        }
    }
    if (news) std::fprintf(stderr, "nubiglobe: changes cannot be saved: %s\n", why.c_str());
    if (schedule) dispatchMain(tellNewFailures);
}

void reportSavedFile(const std::string& path) {
    Failures& f = failures();
    std::lock_guard lock(f.mutex);
    f.files.erase(std::remove_if(f.files.begin(), f.files.end(),
                                 [&](const Failure& failure) { return failure.file.path == path; }),
                  f.files.end());
}

std::vector<UnsavedFile> unsavedFiles() {
    Failures& f = failures();
    std::lock_guard lock(f.mutex);
    std::vector<UnsavedFile> files;
    for (const Failure& failure : f.files) files.push_back(failure.file);
    return files;
}

void holdUnsavedFileReports() {
    Failures& f = failures();
    std::lock_guard lock(f.mutex);
    f.held = true;
}

void forgetUnsavedFiles() {
    Failures& f = failures();
    std::lock_guard lock(f.mutex);
    f.files.clear();
    f.held = false;
}

}  // namespace platform
