/*
 * Keeps string pairs in one SQLite table. The constructor opens the file, sets its journal and
 * sync modes and creates the table. After that, reads step a Statement directly, while set and
 * remove go through multiSet and multiRemove, which wrap their loops in inTransaction. Errors from
 * opening, preparing, stepping or execute surface as KeyValueError.
 */
#include "app/facilities/store/KeyValueDatabase.h"

#include "platform/fs/Paths.h"

#include <sqlite3.h>

namespace vivo {

namespace {

// One prepared statement, finalized when it goes out of scope.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // On failure SQLite leaves statement_ null, so throwing here, where the destructor does
        // not run, leaks nothing.
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            throw KeyValueError(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text) {
        // The length is passed, so text with a zero byte inside is bound whole, and SQLite takes
        // its own copy, so the caller's string need not outlive the call.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    // True while a row is there to read.
    bool step() {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW) {
            return true;
        }
        if (status != SQLITE_DONE) {
            throw KeyValueError(sqlite3_errmsg(db_));
        }
        return false;
    }
    // A stepped statement must be reset before it takes new bindings; on a fresh one this changes
    // nothing.
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    std::string text(int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        // A null pointer, which SQLite gives for an empty value, becomes an empty string; a
        // missing key is told by step() instead.
        return bytes ? std::string(bytes,
                                   static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace

KeyValueDatabase::KeyValueDatabase(const std::string& path) {
    fs::createDirectories(fs::deletingLastPathComponent(path));
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails; the message belongs to it, so it
        // is copied before the close.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw KeyValueError("cannot open " + path + ": " + message);
    }
    // Another launch of the app may hold the file for a moment.
    sqlite3_busy_timeout(db_, 5000);
    try {
        execute("PRAGMA journal_mode=WAL");
        // A write is on disk when it returns, not only in the log's buffers.
        execute("PRAGMA synchronous=FULL");
        execute("CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, "
                "value TEXT NOT NULL)");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the handle is closed here.
        sqlite3_close(db_);
        throw;
    }
}

KeyValueDatabase::~KeyValueDatabase() {
    sqlite3_close(db_);
}

void KeyValueDatabase::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw KeyValueError(text);
    }
}

template <typename Body> void KeyValueDatabase::inTransaction(Body body) {
    // Takes the write lock at once, so waiting for another process happens here and not halfway
    // through body. Transactions do not nest, so body must not start another.
    execute("BEGIN IMMEDIATE");
    try {
        body();
        execute("COMMIT");
    } catch (...) {
        // Called directly, not through execute, so a failing rollback cannot replace the error
        // being rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<std::string> KeyValueDatabase::get(const std::string& key) {
    Statement select(db_, "SELECT value FROM entries WHERE key = ?1");
    select.bind(1, key);
    if (!select.step()) {
        return std::nullopt;
    }
    return select.text(0);
}

void KeyValueDatabase::set(const std::string& key, const std::string& value) {
    multiSet({{key, value}});
}

void KeyValueDatabase::remove(const std::string& key) {
    multiRemove({key});
}

std::vector<KeyValueDatabase::Entry>
KeyValueDatabase::multiGet(const std::vector<std::string>& keys) {
    std::vector<Entry> entries;
    Statement select(db_, "SELECT value FROM entries WHERE key = ?1");
    for (const auto& key : keys) {
        select.reset();
        select.bind(1, key);
        entries.emplace_back(key, select.step() ? std::optional(select.text(0)) : std::nullopt);
    }
    return entries;
}

void KeyValueDatabase::multiSet(const std::vector<std::pair<std::string, std::string>>& entries) {
    inTransaction([&] {
        // A key listed twice keeps its last value: (a, 1), (a, 2) leaves 2. The statement is
        // finalized when the body ends, before COMMIT.
        Statement upsert(db_, "INSERT INTO entries (key, value) VALUES (?1, ?2) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        for (const auto& [key, value] : entries) {
            upsert.reset();
            upsert.bind(1, key);
            upsert.bind(2, value);
            upsert.step();
        }
    });
}

void KeyValueDatabase::multiRemove(const std::vector<std::string>& keys) {
    inTransaction([&] {
        // A key that is not there deletes no row and is no error.
        Statement erase(db_, "DELETE FROM entries WHERE key = ?1");
        for (const auto& key : keys) {
            erase.reset();
            erase.bind(1, key);
            erase.step();
        }
    });
}

std::vector<std::string> KeyValueDatabase::allKeys() {
    std::vector<std::string> keys;
    // Keys compare byte by byte, so B sorts before a.
    Statement select(db_, "SELECT key FROM entries ORDER BY key");
    while (select.step()) {
        keys.push_back(select.text(0));
    }
    return keys;
}

void KeyValueDatabase::clear() {
    execute("DELETE FROM entries");
}

std::string KeyValueDatabase::journalMode() {
    Statement select(db_, "PRAGMA journal_mode");
    return select.step() ? select.text(0) : std::string();
}

} // namespace vivo
