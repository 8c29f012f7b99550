#pragma once

#include "app/facilities/shared/SerialWorker.h"
#include "bridge/NativeModule.h"

#include <memory>
#include <mutex>

namespace vivo {

class KeyValueDatabase;

// The script layer's key-value store: string keys and values kept in
// <documentFolder>/key-value-store.sqlite3. Calls run in order on a worker
// thread; a write's promise resolves once it is committed.
class KeyValueStoreModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "KeyValueStore";
    static constexpr const char* kFileName = "key-value-store.sqlite3";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    void invalidate() override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;

  private:
    // The database, opened by the worker on first use (it may create the folder).
    struct Store {
        std::mutex lock;
        std::unique_ptr<KeyValueDatabase> database;
        KeyValueDatabase& open();
    };

    std::shared_ptr<Store> store_ = std::make_shared<Store>();
    SerialWorker worker_;
};

} // namespace vivo
