// Facilities that register themselves with the bridge rather than through the
// generated lists. Not built for the desktop yet: each answers E_UNAVAILABLE.
#include "app/platform/UnavailableFacility.h"

namespace vivo {

namespace {

const bool registered = [] {
    for (const ScriptFacility& facility : {
             ScriptFacility{"KeyValueStore", "key-value store"},
             ScriptFacility{"SignIn", "sign-in client"},
             ScriptFacility{"GestureHandler", "gesture handling and gesture-aware views"},
             ScriptFacility{"ZipArchive", "zip archive"},
             ScriptFacility{"WebViewComponent", "web view component"},
             ScriptFacility{"SafeArea", "safe-area views"},
         }) {
        UnavailableFacility::registerUnlessBuilt(facility);
    }
    return true;
}();

} // namespace

} // namespace vivo
