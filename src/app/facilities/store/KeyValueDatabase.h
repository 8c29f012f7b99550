#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace vivo {

// A failure of the database file (cannot open, disk full, corrupt).
class KeyValueError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// String keys and values in one SQLite file, in write-ahead-log mode. Every
// write is committed (and synced) before it returns, so it survives the
// process ending at any moment after. Not thread-safe: one thread uses it.
class KeyValueDatabase {
  public:
    using Entry = std::pair<std::string, std::optional<std::string>>;

    // Opens or creates the file, and the folder it lies in. Throws KeyValueError.
    explicit KeyValueDatabase(const std::string& path);
    ~KeyValueDatabase();
    KeyValueDatabase(const KeyValueDatabase&) = delete;
    KeyValueDatabase& operator=(const KeyValueDatabase&) = delete;

    std::optional<std::string> get(const std::string& key);
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    // Values in the keys' order; none for a key without one.
    std::vector<Entry> multiGet(const std::vector<std::string>& keys);
    // All or nothing: one transaction.
    void multiSet(const std::vector<std::pair<std::string, std::string>>& entries);
    void multiRemove(const std::vector<std::string>& keys);
    // Sorted.
    std::vector<std::string> allKeys();
    void clear();

    std::string journalMode();

  private:
    void execute(const char* sql);
    template <typename Body> void inTransaction(Body body);

    sqlite3* db_ = nullptr;
};

} // namespace vivo
