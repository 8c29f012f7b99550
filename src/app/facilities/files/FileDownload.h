#pragma once

#include "app/facilities/fetch/HttpClient.h"
#include "bridge/Promise.h"

#include <string>

namespace vivo {

// Downloads into the file at `target` (a canonical, writable path): the body
// streams into a file beside it, which replaces the target only once all of
// it arrived with a 2xx status, so a failed or refused download leaves the
// old file as it was. Settles `promise` with {status, headers, size}; a
// status outside 2xx rejects with "E_HTTP". Throws FileFailure when the
// file beside the target cannot be made.
void startDownload(HttpRequest request, const std::string& target, Promise promise);

} // namespace vivo
