// Thin RAII layer over the SQLite C API: one connection, prepared statements
// with bound parameters (never SQL built from outside text), and transactions.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace noralux::service {

struct SqliteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value that can be bound to a statement parameter.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);

  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, std::int64_t value);
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, std::int64_t>) Statement& bind(int index,
                                                                                      T value) {
    return bind(index, static_cast<std::int64_t>(value));
  }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) {
    return bind(index, std::string_view(value));
  }
  Statement& bind(int index, const SqlValue& value);
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Binds every argument in order, starting at parameter 1.
  template <typename... Args>
  Statement& bind_all(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }

  // Advances to the next row; false when the statement is done.
  bool step();
  void reset();

  int column_count() const { return sqlite3_column_count(statement_.get()); }
  bool is_null(int column) const;
  std::int64_t get_int(int column) const;
  double get_double(int column) const;
  std::string get_text(int column) const;
  std::optional<std::string> get_optional_text(int column) const;
  std::optional<std::int64_t> get_optional_int(int column) const;
  std::optional<double> get_optional_double(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

class Database {
 public:
  explicit Database(const std::string& path);

  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(db_.get(), sql); }

  // Runs a statement that returns no rows.
  template <typename... Args>
  void run(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    while (statement.step()) {
    }
  }

  // Runs a statement and returns the first column of the first row as an integer.
  template <typename... Args>
  std::optional<std::int64_t> scalar_int(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    if (!statement.step() || statement.is_null(0)) {
      return std::nullopt;
    }
    return statement.get_int(0);
  }

  template <typename... Args>
  std::optional<std::string> scalar_text(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    if (!statement.step() || statement.is_null(0)) {
      return std::nullopt;
    }
    return statement.get_text(0);
  }

  std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_.get()); }
  int changes() const { return sqlite3_changes(db_.get()); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

// Commits on commit(); rolls back when left without it (an exception or early return).
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!done_) {
      try {
        db_.exec("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void commit() {
    db_.exec("COMMIT");
    done_ = true;
  }

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace noralux::service
