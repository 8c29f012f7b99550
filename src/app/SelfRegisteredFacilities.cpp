// Facilities that register themselves with the bridge rather than through the
// generated lists. The key-value store, zip archive and safe-area views are
// built for the desktop; each of these answers E_UNAVAILABLE.
#include "app/framework/UnavailableFacility.h"

namespace vivo {

namespace {

const bool registered = [] {
    for (const ScriptFacility& facility : {
             ScriptFacility{"SignIn", "sign-in client"},
             ScriptFacility{"GestureHandler", "gesture handling and gesture-aware views"},
             ScriptFacility{"WebViewComponent", "web view component"},
         }) {
        UnavailableFacility::registerUnlessBuilt(facility);
    }
    return true;
}();

} // namespace

} // namespace vivo
