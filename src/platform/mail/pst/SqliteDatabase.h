#pragma once
// A thin owner of one SQLite connection and its prepared statements, for the
// store files. Every failure throws StoreError with the MAPI result it
// stands for; the store turns it back into its call's result.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/mail/pst/MapiTags.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::pst {

struct StoreError {
    HRESULT result;
};

// MAPI_E_CORRUPT_STORE for damage, MAPI_E_DISK_ERROR for I/O, and so on.
HRESULT resultOfSqlite(int code);

class Statement {
public:
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}

    Statement& bind(int index, int64_t value);
    Statement& bind(int index, double value);
    // The bytes must stay alive until the statement has run.
    Statement& bindBlob(int index, const void* data, size_t size);
    Statement& bindNull(int index);
    // True while a row is there.
    bool step();
    // Steps once and expects no row.
    void run();

    // The column's storage class (SQLITE_INTEGER, ...).
    int type(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    std::string_view blob(int column) const;
    std::string_view text(int column) const;

private:
    friend class SqliteDatabase;
    void reset();

    sqlite3_stmt* statement_;
};

class SqliteDatabase {
public:
    // Opens without any file locking of SQLite's own: the caller serialises.
    SqliteDatabase(const std::string& path, bool create);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Switches off what a hostile file could use: schema-borne code,
    // extensions, triggers, views, writes to the schema.
    void harden();
    void exec(const char* sql);
    // A statement reset and cleared for this use; kept prepared for the next.
    Statement& prepare(const char* sql);
    // Ends every statement's run: a statement left on a row would keep the
    // read open past COMMIT, and with it a page cache that another process's
    // writes have made stale.
    void finishStatements();
    // Rows of `SELECT type, name, tbl_name, sql FROM sqlite_schema`, in order.
    std::string schemaText();
    bool inTransaction() const;
    sqlite3* handle() const { return db_; }

private:
    [[noreturn]] void fail(int code) const;

    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
};

}  // namespace platform::pst
