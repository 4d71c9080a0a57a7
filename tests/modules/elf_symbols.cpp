/*
 * Collects the names that a 64-bit ELF object defines in its dynamic symbol table. The file is
 * read whole into memory and handed to the parser, which works on any buffer. The parser checks
 * offsets and lengths against the buffer before it follows them, and stops at the first fault with
 * a short reason. Names go into the caller's set as they are found, so a call that fails late can
 * leave some behind.
 */
#include "elf_symbols.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <vector>

bool readExportedSymbols(const std::string& path, std::set<std::string>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseExportedSymbols(bytes.data(), bytes.size(), out, error);
}

bool parseExportedSymbols(const char* data, size_t size, std::set<std::string>& out, std::string& error) {
    struct View {
        const char* p;
        size_t n;
        size_t size() const { return n; }
        const char* data() const { return p; }
    } f{data, size};
    // Written as a subtraction because off + len could wrap round. With 100 bytes, offset 90 and
    // length 20 fail, since 20 is more than the 10 left.
    auto fits = [&](uint64_t off, uint64_t len) { return off <= f.size() && len <= f.size() - off; };
    Elf64_Ehdr eh;
    if (!data || !fits(0, sizeof eh)) {
        error = "short file";
        return false;
    }
    std::memcpy(&eh, f.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) {
        error = "not ELF64";
        return false;
    }
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !fits(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr))) {
        error = "bad section table";
        return false;
    }
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    if (!sh.empty()) std::memcpy(sh.data(), f.data() + eh.e_shoff, sh.size() * sizeof(Elf64_Shdr));
    bool found = false;
    for (const Elf64_Shdr& s : sh) {
        if (s.sh_type != SHT_DYNSYM) continue;
        found = true;
        if (s.sh_link >= sh.size() || !fits(s.sh_offset, s.sh_size)) {
            error = "bad dynsym";
            return false;
        }
        const Elf64_Shdr& strtab = sh[s.sh_link];
        if (!fits(strtab.sh_offset, strtab.sh_size)) {
            error = "bad dynstr";
            return false;
        }
        size_t n = s.sh_size / sizeof(Elf64_Sym);
        for (size_t i = 0; i < n; ++i) {
            Elf64_Sym sym;
            std::memcpy(&sym, f.data() + s.sh_offset + i * sizeof(Elf64_Sym), sizeof sym);
            int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are what the object imports, and local ones are not visible
            // outside it.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            if (sym.st_name >= strtab.sh_size) {
                error = "bad symbol name";
                return false;
            }
            const char* name = f.data() + strtab.sh_offset + sym.st_name;
            // The name may run to the end of the table without a terminator, so strnlen stops
            // there.
            size_t maxLen = strtab.sh_size - sym.st_name;
            out.insert(std::string(name, strnlen(name, maxLen)));
        }
    }
    if (!found) error = "no dynamic symbol table";
    return found;
}
