#pragma once

#include "bridge/Arguments.h"
#include "bridge/MethodRecord.h"
#include "bridge/Promise.h"
#include "bridge/Value.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vivo {

// A module whose methods are a table of entries, each with its `record` and
// what runs it: the records the bridge lists, and the entry a call names.
template <typename Method> std::vector<MethodRecord> recordsOf(const std::vector<Method>& table) {
    std::vector<MethodRecord> records;
    records.reserve(table.size());
    for (const auto& method : table) {
        records.push_back(method.record);
    }
    return records;
}

// The entry named `jsName`, or null.
template <typename Method>
const Method* findMethod(const std::vector<Method>& table, const std::string& jsName) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const Method& method) {
        return method.record.jsName == jsName;
    });
    return found == table.end() ? nullptr : &*found;
}

// An entry that runs one of `Module`'s member functions with the call's arguments.
template <typename Module> struct MemberMethod {
    MethodRecord record;
    void (Module::*handler)(const Arguments&, const Promise&);
};

// Runs the entry of `table` named `methodName` on `module`; answers whether
// there was one.
template <typename Module>
bool invokeMemberMethod(Module& module, const std::vector<MemberMethod<Module>>& table,
                        const std::string& methodName, const Value& arguments,
                        const Promise& promise) {
    const auto* found = findMethod(table, methodName);
    if (found == nullptr) {
        return false;
    }
    (module.*found->handler)(Arguments(arguments), promise);
    return true;
}

} // namespace vivo
