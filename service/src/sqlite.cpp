/*
 * Wraps the SQLite C API so that every failing call throws SqliteError, whose text names the step
 * and carries SQLite's own message. Statement owns a prepared statement that is finalized when it
 * is destroyed, binds parameters by index and reads columns of the current row. Database owns one
 * connection, opened in serialized mode, with a busy timeout, WAL journaling and foreign keys on.
 */
#include "sqlite.hpp"

namespace noralux::service {

namespace {
// The connection may be null, such as after a failed open, so the message then falls back to fixed
// text.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  // The length is passed explicitly, so the SQL need not be NUL-terminated. Only the first
  // statement in the text is compiled.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    fail(db, "prepare");
  }
  statement_.reset(raw);
}

Statement& Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(statement_.get(), index) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(statement_.get(), index, value) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed string may end right after the
  // bind.
  if (sqlite3_bind_text64(statement_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, const SqlValue& value) {
  // Dispatches to the overload that matches the variant's held type.
  return std::visit([&](const auto& v) -> Statement& { return bind(index, v); }, value);
}

bool Statement::step() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  // Any code other than ROW or DONE throws, such as SQLITE_BUSY after the busy timeout.
  fail(db_, "step");
}

void Statement::reset() {
  sqlite3_reset(statement_.get());
  // Clears the bindings as well, so a reused statement starts with every parameter NULL.
  sqlite3_clear_bindings(statement_.get());
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::get_int(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

double Statement::get_double(int column) const {
  return sqlite3_column_double(statement_.get(), column);
}

std::string Statement::get_text(int column) const {
  // The text is fetched before its byte count, so the count matches the UTF-8 form. A NULL column
  // gives an empty string.
  const auto* text = sqlite3_column_text(statement_.get(), column);
  const int size = sqlite3_column_bytes(statement_.get(), column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
              : std::string();
}

std::optional<std::string> Statement::get_optional_text(int column) const {
  if (is_null(column)) {
    return std::nullopt;
  }
  return get_text(column);
}

std::optional<std::int64_t> Statement::get_optional_int(int column) const {
  if (is_null(column)) {
    return std::nullopt;
  }
  return get_int(column);
}

std::optional<double> Statement::get_optional_double(int column) const {
  if (is_null(column)) {
    return std::nullopt;
  }
  return get_double(column);
}

Database::Database(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Owned before the result is checked, so a handle SQLite returns alongside a failure is still
  // closed.
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    fail(raw, "open " + path);
  }
  // Waits up to 5000 ms for another connection's lock before a call reports busy.
  sqlite3_busy_timeout(raw, 5000);
  exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
}

void Database::exec(std::string_view sql) {
  char* message = nullptr;
  // Copied to get a NUL-terminated string; sqlite3_exec runs each statement in the text in turn.
  const std::string text(sql);
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : "unknown error";
    sqlite3_free(message);
    throw SqliteError("exec: " + error);
  }
}

}  // namespace noralux::service
