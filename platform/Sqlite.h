#pragma once
// Small RAII helpers over SQLite's C API: a connection that closes itself and a prepared
// statement that finalises itself, with typed binding of optional values (an empty optional
// binds NULL) and typed column reads (NULL reads as nothing). Values always go in as
// parameters, never as SQL text.
#include <sqlite3.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

class SqliteStatement {
public:
    SqliteStatement() = default;
    // Prepares `sql` on `db`; ok() tells whether it worked (SQLite's code in result()).
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement() { sqlite3_finalize(statement_); }
    SqliteStatement(SqliteStatement&& other) noexcept
        : statement_(std::exchange(other.statement_, nullptr)), result_(other.result_) {}
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    int result() const { return result_; }
    sqlite3_stmt* get() const { return statement_; }

    // Parameters count from 1.
    SqliteStatement& bind(int index, std::optional<int64_t> value);
    SqliteStatement& bind(int index, std::optional<double> value);
    SqliteStatement& bind(int index, const std::optional<QString>& value);
    SqliteStatement& bind(int index, int value) {
        return bind(index, std::optional<int64_t>(value));
    }
    SqliteStatement& bind(int index, int64_t value) {
        return bind(index, std::optional<int64_t>(value));
    }
    SqliteStatement& bind(int index, std::optional<int32_t> value) {
        return bind(index, value ? std::optional<int64_t>(*value) : std::nullopt);
    }
    SqliteStatement& bind(int index, const QString& value) {
        return bind(index, std::optional<QString>(value));
    }

    // SQLITE_ROW, SQLITE_DONE or an error code (also kept in result()).
    int step();
    // Steps once and answers whether it finished without error (for writes).
    bool execute() { return step() == SQLITE_DONE; }
    void reset();

    std::optional<int64_t> int64Column(int column) const;
    std::optional<int32_t> int32Column(int column) const;
    std::optional<double> doubleColumn(int column) const;
    std::optional<QString> textColumn(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    int result_ = SQLITE_MISUSE;
};

// Runs SQL without results (several statements allowed); answers SQLite's code.
int sqliteExecute(sqlite3* db, const char* sql);

}  // namespace platform
