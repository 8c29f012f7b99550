#pragma once

#include "app/facilities/shared/SerialWorker.h"
#include "bridge/NativeModule.h"

namespace vivo {

// The older form of file-system access: the same confined work as
// FileSystemModule under the names and option records scripts written for
// it call (readAsStringAsync(uri, {encoding}), moveAsync({from, to}), ...).
class FileSystemLegacyModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "FileSystemLegacy";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    // {documentDirectory, cacheDirectory} as "file:///.../" URLs, with the
    // trailing "/"; both folders are made when first read.
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
    void invalidate() override { worker_.stop(); }

  private:
    SerialWorker worker_;
};

} // namespace vivo
