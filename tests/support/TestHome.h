#pragma once
// Every test program runs in a home folder of its own, so that its tests never read or change
// what the user's own app keeps (user defaults, documents, caches, the data folder, Qt's and
// other programs' settings) nor see what another test program left behind. The programs' main
// enters it before anything reads a path; the processes the tests start inherit it.
#include <string>

namespace testsupport {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME into a fresh
// temporary folder, removed when the program ends, and clears the app's own NUBI_DOCUMENTS_DIR
// and NUBI_CACHES_DIR, so that the app's standard paths lie in it. A test program started by
// another (a death test's child) stays in the home it inherited (NUBI_TEST_HOME).
// Aborts when no folder can be made: the tests must never run against the user's home.
void enterTestHome();

// The folder enterTestHome() made or inherited (empty before).
const std::string& testHome();

}  // namespace testsupport
