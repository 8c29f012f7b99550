// TEMPORARY: a placeholder so the host module links before the save subsystem
// is merged. Delete this file when refreshSaveCacheWithError lands; nothing
// here is the real behaviour.
#include "runtime/VivoZizEzererevRuntime.h"

namespace vivo {

bool VivoZizEzererevRuntime::refreshSaveCacheWithError(Error*) {
    return false;
}

} // namespace vivo
