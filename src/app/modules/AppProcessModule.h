#pragma once

#include "bridge/NativeModule.h"

namespace vivo {

// The app's process, for the script layer: the script's arguments, the
// environment, where the app's resources are, and exit(code), which ends the
// app the orderly way (a running game is stopped first and its last save
// reported).
class AppProcessModule : public NativeModule {
  public:
    static constexpr const char* kModuleName = "AppProcess";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    // {argv: [strings], env: {name: value}, resourcePath: string}
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;

    // The status exit(code) ends the process with: codes outside 0..255 would
    // wrap into another status (256 into success), so they end it with 1.
    static int exitStatusFor(int64_t code);
};

} // namespace vivo
