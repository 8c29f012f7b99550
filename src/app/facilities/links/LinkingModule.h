#pragma once

#include "bridge/EventEmitter.h"

namespace vivo {

// Opening and receiving links. openURL hands http, https and mailto links to
// the desktop's opener; getInitialURL is the link the app was launched with
// (`--url`); "url" events ({url}) bring the links later launches hand over.
class LinkingModule : public EventEmitter {
  public:
    static constexpr const char* kModuleName = "Linking";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    std::vector<std::string> supportedEvents() const override { return {"url"}; }
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
    void invalidate() override;

  protected:
    void startObserving() override;
    void stopObserving() override;
};

} // namespace vivo
