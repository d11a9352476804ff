/*
 * Reads the whole file into memory and walks the section headers of a 64-bit ELF image. From each
 * dynamic symbol table it collects the defined global and weak symbols into exports, and from each
 * dynamic section it collects every DT_NEEDED name into needed. Both kinds of section hold offsets
 * into the string table that their sh_link names.
 */
#include "ElfDynamicView.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

DynamicView dynamicViewOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(in), {}};
    DynamicView view;
    Elf64_Ehdr header;
    // A file shorter than the ELF header, or one whose magic or class differ, gives the empty
    // view.
    if (image.size() < sizeof header) return view;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return view;
    auto section = [&](size_t index) {
        Elf64_Shdr s{};
        std::memcpy(&s, image.data() + header.e_shoff + index * header.e_shentsize, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr s = section(i);
        // This is read for every section but used only by the two kinds handled below, whose name
        // offsets index into this table.
        const char* strings = image.data() + section(s.sh_link).sh_offset;
        if (s.sh_type == SHT_DYNSYM) {
            // Index 0 of a symbol table is the reserved null symbol, so counting starts at 1.
            // SHN_UNDEF marks a symbol the library only imports, which is not one it defines for
            // others.
            for (size_t k = 1; k < s.sh_size / sizeof(Elf64_Sym); ++k) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, image.data() + s.sh_offset + k * sizeof symbol, sizeof symbol);
                const unsigned binding = ELF64_ST_BIND(symbol.st_info);
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                    view.exports.insert(strings + symbol.st_name);
            }
        } else if (s.sh_type == SHT_DYNAMIC) {
            for (size_t k = 0; k < s.sh_size / sizeof(Elf64_Dyn); ++k) {
                Elf64_Dyn entry;
                std::memcpy(&entry, image.data() + s.sh_offset + k * sizeof entry, sizeof entry);
                if (entry.d_tag == DT_NEEDED) view.needed.push_back(strings + entry.d_un.d_val);
            }
        }
    }
    return view;
}

}  // namespace testsupport
