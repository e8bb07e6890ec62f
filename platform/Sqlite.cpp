/*
 * Prepares, binds, steps and reads SQLite statements. After a failed prepare the handle is null:
 * binding and resetting do nothing, stepping answers SQLITE_MISUSE and column reads give nothing.
 * Bind first, step, read columns while the step gave SQLITE_ROW, and reset before binding again.
 */
#include "platform/Sqlite.h"

#include <limits>
#include <utility>

namespace platform {

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) {
    result_ = db ? sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) : SQLITE_MISUSE;
    if (result_ != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The old statement is finalised before its handle is overwritten, which would leak it;
        // the self-assignment check keeps this from destroying the statement being moved.
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        result_ = other.result_;
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::optional<int64_t> value) {
    if (statement_) {
        value ? sqlite3_bind_int64(statement_, index, *value)
              : sqlite3_bind_null(statement_, index);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::optional<double> value) {
    if (statement_) {
        value ? sqlite3_bind_double(statement_, index, *value)
              : sqlite3_bind_null(statement_, index);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<QString>& value) {
    if (!statement_) return *this;
    if (!value) {
        sqlite3_bind_null(statement_, index);
        return *this;
    }
    const QByteArray utf8 = value->toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is gone once this returns. The
    // length counts bytes, not characters: "é" passes 2.
    sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

int SqliteStatement::step() {
    result_ = statement_ ? sqlite3_step(statement_) : SQLITE_MISUSE;
    return result_;
}

void SqliteStatement::reset() {
    if (statement_) {
        sqlite3_reset(statement_);
        // sqlite3_reset keeps the bound values, so they are cleared too; a parameter not bound
        // again is then NULL rather than left over from the previous run.
        sqlite3_clear_bindings(statement_);
    }
}

std::optional<int64_t> SqliteStatement::int64Column(int column) const {
    // SQLite would read NULL as 0, so the type is checked first to keep the two apart.
    if (!statement_ || sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(statement_, column);
}

std::optional<int32_t> SqliteStatement::int32Column(int column) const {
    const auto value = int64Column(column);
    if (!value) return std::nullopt;
    // A value written by someone else may not fit; it saturates rather than wraps.
    if (*value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    // For example, -3000000000 reads as -2147483648.
    if (*value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(*value);
}

std::optional<double> SqliteStatement::doubleColumn(int column) const {
    if (!statement_ || sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

std::optional<QString> SqliteStatement::textColumn(int column) const {
    if (!statement_ || sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The byte count is taken after sqlite3_column_text, which may convert the value to UTF-8 and
    // change its size.
    return QString::fromUtf8(text ? text : "", sqlite3_column_bytes(statement_, column));
}

int sqliteExecute(sqlite3* db, const char* sql) {
    if (!db) return SQLITE_MISUSE;
    // Execution stops at the first statement that fails; those before it have already run.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace platform
