#pragma once

#include "app/facilities/shared/SerialWorker.h"
#include "bridge/NativeModule.h"

namespace vivo {

// Zip archives for the script layer, under the file-system facility's path
// rules: what is read must be readable, what is written writable.
// zip(sourceFolder, zipPath) answers zipPath; unzip(zipPath, targetFolder)
// answers the relative names it extracted.
class ZipArchiveModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "ZipArchive";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
    void invalidate() override { worker_.stop(); }

  private:
    SerialWorker worker_;
};

} // namespace vivo
