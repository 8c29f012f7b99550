#pragma once

#include "bridge/MethodRecord.h"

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

} // namespace vivo
