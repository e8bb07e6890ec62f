#pragma once
// What happens when a stored user file (the user defaults with the saved scenes, the
// favourites' settings file, the favourites' mirror store) cannot be written: the user is told,
// on standard error at once and in the window as soon as it can show it, as unreadable files
// are (UnreadableFile.h). A file that keeps failing is told once until it is written again; the
// files whose last write failed stay listed, so that a quit can say what it loses.
#include <QString>
#include <string>
#include <vector>

namespace platform {

struct UnsavedFile {
    std::string path;
    std::string why;  // the writer's error, which names the file
};

// The write of `path` failed for `why`. Any thread.
void reportUnsavedFile(const std::string& path, const std::string& why);
// `path` was written: a later failure is told again. Any thread.
void reportSavedFile(const std::string& path);
// The files whose last write failed, in the order they first failed.
std::vector<UnsavedFile> unsavedFiles();
// The quit has begun: it tells the user itself what it cannot save, in one report; a report of
// the running app, which says the changes are kept, would be wrong now.
void holdUnsavedFileReports();
// Forgets every failure, and holds reports no longer (tests).
void forgetUnsavedFiles();

// The window's report: its title, and its text while the app runs on or as it quits.
QString unsavedDataTitle();
QString unsavedDataMessage(const std::vector<UnsavedFile>& files, bool quitting);

}  // namespace platform
