/*
 * Holds one engine context from construction until destruction, which releases it.
 */
#include "bridge/js/ScriptContext.h"

namespace vivo::js {

ScriptContext::ScriptContext() : context_(JSGlobalContextCreate(nullptr)) {}

ScriptContext::~ScriptContext() {
    JSGlobalContextRelease(context_);
}

} // namespace vivo::js
