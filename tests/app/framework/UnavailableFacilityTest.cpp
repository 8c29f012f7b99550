/*
 * Checks the module that answers for facilities the desktop lacks. Whatever method is called, it
 * rejects with E_UNAVAILABLE and a message built from the module, the method and the facility's
 * description. It takes a name in the registry only when no real module holds it, which the last
 * test shows with one name taken and one free.
 */
#include "app/framework/UnavailableFacility.h"
#include "bridge/ModuleRegistry.h"

#include <gtest/gtest.h>

namespace {

using vivo::PromiseResult;

// The promise writes to a local through a reference, so this suits only modules that settle before
// invoke returns.
PromiseResult invokeNow(vivo::NativeModule& module, const std::string& method) {
    PromiseResult answer;
    module.invoke(method, vivo::Value::array({1, "two"}),
                  vivo::Promise([&answer](PromiseResult result) { answer = std::move(result); }));
    return answer;
}

TEST(UnavailableFacility, EveryMethodRejectsNamingTheFacilityAndWhatTheDesktopLacks) {
    const struct {
        vivo::ScriptFacility facility;
        // The endings differ: Fetch is missing "yet", while the other two give a lasting reason.
        std::string message; // after "<Module>.<method>: "
    } cases[] = {
        {{"Fetch", "HTTP fetch client"},
         "HTTP fetch client (Fetch) is not available on the desktop yet"},
        {{"StatusBar", "status-bar control"},
         "status-bar control (StatusBar) is not available on the desktop: a desktop window has "
         "no status bar"},
        {{"SignIn", "sign-in client"},
         "sign-in client (SignIn) is not available on the desktop: the desktop has no platform "
         "sign-in service"},
    };
    for (const auto& item : cases) {
        vivo::UnavailableFacility facility(item.facility);
        EXPECT_TRUE(facility.answersEveryMethod());
        for (const std::string method : {"fetch", "anything"}) {
            const auto answer = invokeNow(facility, method);
            EXPECT_FALSE(answer.fulfilled);
            EXPECT_EQ(answer.code, "E_UNAVAILABLE");
            // For the first case and method: "Fetch.fetch: HTTP fetch client (Fetch) is not
            // available on the desktop yet".
            EXPECT_EQ(answer.message,
                      item.facility.moduleName + "." + method + ": " + item.message);
        }
    }
}

class RealFacility : public vivo::NativeModule {
  public:
    std::string moduleName() const override { return "RealFacilityForTest"; }
    std::vector<vivo::MethodRecord> methodRecords() const override { return {}; }
    void invoke(const std::string&, const vivo::Value&, vivo::Promise promise) override {
        promise.resolve("real");
    }
};
// Registered during static initialization, so the name is already taken when the test below runs.
const vivo::ModuleRegistration<RealFacility> real("RealFacilityForTest");

TEST(UnavailableFacility, ABuiltModuleKeepsItsName) {
    vivo::UnavailableFacility::registerUnlessBuilt({"RealFacilityForTest", "something real"});
    vivo::UnavailableFacility::registerUnlessBuilt({"MissingFacilityForTest", "something else"});
    auto& registry = vivo::ModuleRegistry::shared();
    EXPECT_EQ(invokeNow(*registry.create("RealFacilityForTest"), "x").value, "real");
    EXPECT_EQ(invokeNow(*registry.create("MissingFacilityForTest"), "x").code, "E_UNAVAILABLE");
}

} // namespace
