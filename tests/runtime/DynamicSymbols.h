#pragma once

#include <set>
#include <string>

namespace vivo::test {

// The functions and data a 64-bit ELF shared library exports: defined global
// or weak entries of its dynamic symbol table, leaving out the toolchain's own
// names (those starting with "_"). Empty when the file cannot be read as such.
std::set<std::string> exportedSymbols(const std::string& path);

} // namespace vivo::test
