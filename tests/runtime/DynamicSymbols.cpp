/*
 * Loads a whole library into memory and walks its section headers, gathering names from each
 * dynamic symbol table into one sorted set. Offsets come from the file itself, so header, sections
 * and symbols are all fetched through one bounds-checked helper. A symbol outside the file ends
 * its table, so a truncated library can still yield the names found so far.
 */
#include "DynamicSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace vivo::test {

namespace {

template <typename Record>
bool readAt(const std::vector<char>& file, std::size_t offset, Record& record) {
    // The size test must come first: with offset 12 in a 10-byte file the unsigned subtraction
    // would wrap to a huge number.
    if (offset > file.size() || file.size() - offset < sizeof(Record)) {
        return false;
    }
    std::memcpy(&record, file.data() + offset, sizeof(Record));
    return true;
}

} // namespace

std::set<std::string> exportedSymbols(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::vector<char> file{std::istreambuf_iterator<char>(stream),
                           std::istreambuf_iterator<char>()};
    std::set<std::string> names;

    Elf64_Ehdr header;
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return names;
    }
    auto section = [&](std::size_t index, Elf64_Shdr& out) {
        return index < header.e_shnum &&
               readAt(file, header.e_shoff + index * header.e_shentsize, out);
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols;
        Elf64_Shdr strings;
        // For a dynamic symbol table, sh_link is the index of its string table. An entry size of
        // zero would divide by zero below.
        if (!section(i, symbols) || symbols.sh_type != SHT_DYNSYM ||
            !section(symbols.sh_link, strings) || symbols.sh_entsize == 0) {
            continue;
        }
        for (std::size_t s = 0; s < symbols.sh_size / symbols.sh_entsize; ++s) {
            Elf64_Sym symbol;
            if (!readAt(file, symbols.sh_offset + s * symbols.sh_entsize, symbol)) {
                break;
            }
            unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                symbol.st_name >= strings.sh_size) {
                continue;
            }
            std::size_t nameOffset = strings.sh_offset + symbol.st_name;
            if (nameOffset >= file.size()) {
                continue;
            }
            // strnlen stops at the end of the file when no terminating zero follows.
            std::string name(file.data() + nameOffset,
                             strnlen(file.data() + nameOffset, file.size() - nameOffset));
            if (!name.empty() && name[0] != '_') {
                names.insert(name);
            }
        }
    }
    return names;
}

} // namespace vivo::test
