// Builds an SQLite database from SQL scripts, run in order in one transaction. The database is
// made beside the target and renamed over it, so a failed or concurrent build never leaves a
// half-made file behind.
//
//   makeseed OUT.sqlite SCRIPT.sql...
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Loads SQL scripts into a fresh SQLite file and publishes it only when complete. main picks a
// temporary name beside the target and hands it to build, which opens the database, runs each
// script through exec and commits. The first failure stops the loop and skips the commit, and main
// then deletes the temporary file. exec prints SQLite's own message and frees it, so callers only
// pass the bool on.
bool exec(sqlite3* db, const std::string& sql, const std::string& what) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "makeseed: %s: %s\n", what.c_str(), message ? message : "failed");
    sqlite3_free(message);
    return false;
}

bool build(const std::string& path, int count, char** scripts) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "makeseed: cannot create %s\n", path.c_str());
        sqlite3_close(db);
        return false;
    }
    // The journal mode comes first because SQLite cannot change it inside a transaction. A script
    // must not contain its own BEGIN, since transactions do not nest.
    bool ok = exec(db, "PRAGMA journal_mode=DELETE; BEGIN;", "begin");
    for (int i = 0; ok && i < count; ++i) {
        std::ifstream in(scripts[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "makeseed: cannot read %s\n", scripts[i]);
            ok = false;
            break;
        }
        ok = exec(db, text.str(), scripts[i]);
    }
    // VACUUM fails inside a transaction, so it has to follow COMMIT.
    ok = ok && exec(db, "COMMIT; VACUUM;", "commit");
    // The close stands first in the expression so that it also runs after a failure, where it
    // rolls back the open transaction.
    ok = (sqlite3_close(db) == SQLITE_OK) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: makeseed OUT.sqlite SCRIPT.sql...\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    const std::filesystem::path temp =
        out.string() + ".tmp" + std::to_string(static_cast<long>(getpid()));
    // A leftover file of the same name would be opened and extended, not replaced.
    std::filesystem::remove(temp, ec);
    if (!build(temp.string(), argc - 2, argv + 2)) {
        std::filesystem::remove(temp, ec);
        return 1;
    }
    std::filesystem::rename(temp, out, ec);
    if (ec) {
        std::fprintf(stderr, "makeseed: cannot write %s: %s\n", out.c_str(), ec.message().c_str());
        std::filesystem::remove(temp, ec);
        return 1;
    }
    return 0;
}
