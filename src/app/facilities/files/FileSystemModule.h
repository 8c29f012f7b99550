#pragma once

#include "app/facilities/shared/SerialWorker.h"
#include "bridge/NativeModule.h"

namespace vivo {

// File-system access for the script layer, confined to the app's folders
// (see FileAccess). Every method runs on a worker of the module's own, in
// the order the script calls them.
class FileSystemModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "FileSystem";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    // {documentDirectory, cacheDirectory, resourceDirectory}: absolute paths
    // without a trailing "/"; the first two are made when first read.
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
    void invalidate() override { worker_.stop(); }

  private:
    SerialWorker worker_;
};

} // namespace vivo
