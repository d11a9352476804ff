/*
 * Wraps one SQLite connection and its cached prepared statements so that every SQLite failure
 * becomes a thrown StoreError carrying a MAPI result. The database opens the file, can be hardened
 * against hostile content, and hands out statements from a cache keyed by their SQL text. Each
 * prepare resets and unbinds the statement it returns, and finishStatements does the same for all
 * of them. Column readers demand the exact storage class and treat any other as a damaged store.
 */
#include "platform/mail/pst/SqliteDatabase.h"

#include <sqlite3.h>

namespace platform::pst {

HRESULT resultOfSqlite(int code) {
    // Masks to the primary code because the connection is opened with extended result codes:
    // SQLITE_IOERR_SHORT_READ (522) & 0xFF is 10, SQLITE_IOERR, giving MAPI_E_DISK_ERROR.
    switch (code & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH:
        // Schema mismatches and failed constraints are reported as a damaged store, not as a
        // caller error.
        case SQLITE_CONSTRAINT:
            return MAPI_E_CORRUPT_STORE;
        case SQLITE_NOMEM:
            return MAPI_E_NOT_ENOUGH_MEMORY;
        case SQLITE_IOERR:
        case SQLITE_FULL:
            return MAPI_E_DISK_ERROR;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return MAPI_E_NO_ACCESS;
        case SQLITE_CANTOPEN:
            return MAPI_E_NOT_FOUND;
        case SQLITE_TOOBIG:
            return MAPI_E_INVALID_PARAMETER;
        default:
            return MAPI_E_CALL_FAILED;
    }
}

namespace {

void check(int code) {
    // SQLITE_ROW and SQLITE_DONE count as success alongside SQLITE_OK; any other code throws its
    // mapped result.
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) throw StoreError{resultOfSqlite(code)};
}

}  // namespace

Statement& Statement::bind(int index, int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(statement_, index, value));
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, size_t size) {
    // A null pointer would bind NULL: an empty value is a zero-length blob.
    const int code = size == 0 ? sqlite3_bind_zeroblob(statement_, index, 0)
                               : sqlite3_bind_blob64(statement_, index, data, size, SQLITE_STATIC);
    check(code);
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(statement_, index));
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    throw StoreError{resultOfSqlite(code)};
}

void Statement::run() {
    // A returned row means the statement was not the no-row kind run expects, reported as
    // MAPI_E_CALL_FAILED.
    if (step()) throw StoreError{MAPI_E_CALL_FAILED};
}

int Statement::type(int column) const {
    return sqlite3_column_type(statement_, column);
}

int64_t Statement::integer(int column) const {
    // Values are not coerced: a NULL or text where an integer belongs counts as a damaged store.
    if (type(column) != SQLITE_INTEGER) throw StoreError{MAPI_E_CORRUPT_STORE};
    return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const {
    if (type(column) != SQLITE_FLOAT) throw StoreError{MAPI_E_CORRUPT_STORE};
    return sqlite3_column_double(statement_, column);
}

std::string_view Statement::blob(int column) const {
    if (type(column) != SQLITE_BLOB) throw StoreError{MAPI_E_CORRUPT_STORE};
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    // An empty blob may come back as a null pointer, so the size is checked first; null with a
    // nonzero size means an allocation failed.
    if (size == 0) return {};
    if (!data) throw StoreError{MAPI_E_NOT_ENOUGH_MEMORY};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

std::string_view Statement::text(int column) const {
    if (type(column) != SQLITE_TEXT) throw StoreError{MAPI_E_CORRUPT_STORE};
    const unsigned char* data = sqlite3_column_text(statement_, column);
    // For a TEXT column, null here only means SQLite could not allocate.
    if (!data) throw StoreError{MAPI_E_NOT_ENOUGH_MEMORY};
    return {reinterpret_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
}

void Statement::reset() {
    // Clearing bindings keeps a value bound for an earlier use out of the next one.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

SqliteDatabase::SqliteDatabase(const std::string& path, bool create) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW |
                      SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_PRIVATECACHE;
    // The "unix-none" VFS takes no file locks, so serialisation rests on the caller; NOFOLLOW
    // refuses a symlink at the path.
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, "unix-none");
    if (code != SQLITE_OK) {
        // A handle can be returned even when opening fails, and it must still be closed.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw StoreError{resultOfSqlite(code)};
    }
}

SqliteDatabase::~SqliteDatabase() {
    // Finalising every cached statement first lets the close release the connection at once.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement->statement_);
    sqlite3_close_v2(db_);
}

void SqliteDatabase::harden() {
    const int off[] = {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, SQLITE_DBCONFIG_TRUSTED_SCHEMA,
                       SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW};
    for (const int option : off) check(sqlite3_db_config(db_, option, 0, nullptr));
    check(sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr));
    // A limit of zero forbids any ATTACH.
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    exec("PRAGMA cell_size_check = ON");
    exec("PRAGMA mmap_size = 0");
}

void SqliteDatabase::exec(const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) fail(code);
}

Statement& SqliteDatabase::prepare(const char* sql) {
    // std::less<> allows lookup by string_view, so a hit builds no std::string; the same SQL text
    // always yields the same statement, so a second prepare resets the first caller's run.
    auto it = statements_.find(std::string_view(sql));
    if (it == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (code != SQLITE_OK) fail(code);
        it = statements_.emplace(sql, std::make_unique<Statement>(statement)).first;
    }
    it->second->reset();
    return *it->second;
}

void SqliteDatabase::finishStatements() {
    for (auto& [sql, statement] : statements_) statement->reset();
}

std::string SqliteDatabase::schemaText() {
    Statement& rows = prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    std::string text;
    while (rows.step()) {
        // Raw column text is read because the sql column is NULL for automatic indexes, written as
        // "<null>".
        for (int column = 0; column < 4; ++column) {
            const char* value = reinterpret_cast<const char*>(sqlite3_column_text(rows.statement_, column));
            text += value ? value : "<null>";
            text += '\n';
        }
    }
    rows.reset();
    return text;
}

bool SqliteDatabase::inTransaction() const {
    // Autocommit is off only while a transaction is open.
    return db_ && !sqlite3_get_autocommit(db_);
}

void SqliteDatabase::fail(int code) const {
    throw StoreError{resultOfSqlite(code)};
}

}  // namespace platform::pst
