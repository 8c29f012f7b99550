/*
 * Offers the key-value store to scripts. invoke checks the arguments on the calling thread, packs
 * the operation into a function over the database and posts it to worker_. The task opens the
 * database on first use, runs the function and settles the promise, so calls take effect in the
 * order they were posted. The store, with its lock and database, is shared by the module and the
 * queued tasks.
 */
#include "app/facilities/store/KeyValueStoreModule.h"

#include "app/facilities/appinfo/AppInfo.h"
#include "app/facilities/shared/ArgumentAt.h"
#include "app/facilities/store/KeyValueDatabase.h"
#include "bridge/ModuleRegistry.h"
#include "platform/fs/Paths.h"

#include <functional>

namespace vivo {

namespace {

const ModuleRegistration<KeyValueStoreModule>
    keyValueStoreModuleRegistration(KeyValueStoreModule::kModuleName);

constexpr const char* kInvalidCode = "E_INVALID";

// Arguments that are not what a method takes; rejected before any work.
struct InvalidArguments {
    std::string message;
};

std::string storeStringArgument(const Value& value, const std::string& what) {
    if (!value.is_string()) {
        // The message names only the argument; invoke catches this and adds the module and method.
        throw InvalidArguments{what + " must be a string, not " + std::string(value.type_name())};
    }
    return value.get<std::string>();
}

// An empty array is accepted and gives an empty list; the first key that is not a string refuses
// the whole call.
std::vector<std::string> keyList(const Value& value) {
    if (!value.is_array()) {
        throw InvalidArguments{"keys must be an array of strings"};
    }
    std::vector<std::string> keys;
    for (const auto& key : value) {
        keys.push_back(storeStringArgument(key, "key"));
    }
    return keys;
}

std::vector<std::pair<std::string, std::string>> entryList(const Value& value) {
    if (!value.is_array()) {
        throw InvalidArguments{"entries must be an array of [key, value] pairs"};
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& pair : value) {
        if (!pair.is_array() || pair.size() != 2) {
            throw InvalidArguments{"each entry must be a [key, value] pair"};
        }
        entries.emplace_back(storeStringArgument(pair[0], "key"),
                             storeStringArgument(pair[1], "value"));
    }
    return entries;
}

// Keeps a missing value apart from an empty one: none becomes null, an empty text stays a string.
Value optionalText(const std::optional<std::string>& text) {
    return text ? Value(*text) : Value(nullptr);
}

} // namespace

// Opens the database on the first call and reuses it afterwards. If opening throws, database stays
// unset, so the next call tries again. The caller must hold the store's lock.
KeyValueDatabase& KeyValueStoreModule::Store::open() {
    if (!database) {
        database = std::make_unique<KeyValueDatabase>(
            fs::appendPathComponent(AppInfo::current().documentFolder, kFileName));
    }
    return *database;
}

std::vector<MethodRecord> KeyValueStoreModule::methodRecords() const {
    return {
        {"getItem", "getItem:(string)key", MethodKind::promise},
        {"setItem", "setItem:(string)key value:(string)value", MethodKind::promise},
        {"removeItem", "removeItem:(string)key", MethodKind::promise},
        {"multiGet", "multiGet:(array)keys", MethodKind::promise},
        {"multiSet", "multiSet:(array)entries", MethodKind::promise},
        {"multiRemove", "multiRemove:(array)keys", MethodKind::promise},
        {"getAllKeys", "getAllKeys", MethodKind::promise},
        {"clear", "clear", MethodKind::promise},
    };
}

void KeyValueStoreModule::invalidate() {
    // Work already queued still runs; calls made after the thread has ended run inline in post.
    worker_.stop();
}

void KeyValueStoreModule::invoke(const std::string& methodName, const Value& arguments,
                                 Promise promise) {
    // What the method does with the open database, made on the script thread
    // from checked arguments and run on the worker.
    std::function<Value(KeyValueDatabase&)> work;
    try {
        const Value& first = argumentAt(arguments, 0);
        if (methodName == "getItem") {
            // The capture's initializer runs now, so a bad key throws into the catch below before
            // anything is posted. The copy is needed because arguments is only a reference and the
            // worker runs later.
            work = [key = storeStringArgument(first, "key")](KeyValueDatabase& db) {
                return optionalText(db.get(key));
            };
        } else if (methodName == "setItem") {
            work = [key = storeStringArgument(first, "key"),
                    value = storeStringArgument(argumentAt(arguments, 1), "value")](
                       KeyValueDatabase& db) {
                db.set(key, value);
                return Value(nullptr);
            };
        } else if (methodName == "removeItem") {
            work = [key = storeStringArgument(first, "key")](KeyValueDatabase& db) {
                db.remove(key);
                return Value(nullptr);
            };
        } else if (methodName == "multiGet") {
            work = [keys = keyList(first)](KeyValueDatabase& db) {
                Value pairs = Value::array();
                for (const auto& [key, value] : db.multiGet(keys)) {
                    // Pairs keep the order asked for: for keys a and b, with only a stored as the
                    // text 1, the result is [["a", "1"], ["b", null]].
                    pairs.push_back(Value::array({key, optionalText(value)}));
                }
                return pairs;
            };
        } else if (methodName == "multiSet") {
            work = [entries = entryList(first)](KeyValueDatabase& db) {
                db.multiSet(entries);
                return Value(nullptr);
            };
        } else if (methodName == "multiRemove") {
            work = [keys = keyList(first)](KeyValueDatabase& db) {
                db.multiRemove(keys);
                return Value(nullptr);
            };
        } else if (methodName == "getAllKeys") {
            work = [](KeyValueDatabase& db) { return Value(db.allKeys()); };
        } else if (methodName == "clear") {
            work = [](KeyValueDatabase& db) {
                db.clear();
                return Value(nullptr);
            };
        } else {
            rejectUnknownMethod(methodName, promise);
            // Returns before the post, since work is still empty and calling it would throw.
            return;
        }
    } catch (const InvalidArguments& invalid) {
        promise.reject(kInvalidCode,
                       std::string(kModuleName) + "." + methodName + ": " + invalid.message);
        return;
    }
    // Captures store_ and not this, so a task left over after invalidate does not touch the
    // module.
    worker_.post([store = store_, work = std::move(work), promise, methodName] {
        try {
            // Covers opening and work together: post may run a task on the caller's thread, and
            // the database expects one user at a time.
            std::lock_guard guard(store->lock);
            promise.resolve(work(store->open()));
        } catch (const KeyValueError& error) {
            promise.reject("E_IO",
                           std::string(kModuleName) + "." + methodName + ": " + error.what());
        }
    });
}

} // namespace vivo
