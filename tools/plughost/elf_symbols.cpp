/*
 * Lists the names an ELF shared object offers to others, working on an image in memory. The entry
 * point checks the identification bytes and picks the 32-bit or 64-bit form of one template, which
 * goes from the ELF header through the section headers to the dynamic symbol table and the string
 * table linked to it. Ranges are tested before their bytes are used. A failure returns a message
 * in place of the list, so a partial list never comes out.
 */
#include "tools/plughost/elf_symbols.hpp"

#include <elf.h>

#include <cstdint>
#include <cstring>

#include "platform/files.hpp"

namespace brovane::plughost {
namespace {

constexpr std::size_t kMaxFile = std::size_t{1} << 30;

using Result = std::variant<std::vector<std::string>, std::string>;

// Whether `size` bytes at `offset` lie inside the image.
bool inside(std::span<const std::byte> image, std::uint64_t offset, std::uint64_t size) {
  // Subtracts instead of adding offset and size, since a sum of two file-supplied values could
  // wrap round. In a 100-byte image, offset 90 with size 20 fails because only 10 bytes remain.
  return offset <= image.size() && image.size() - offset >= size;
}

// A record of type T at `offset`, copied out (the file gives no alignment), or false
// when it does not lie inside the image.
template <class T>
bool read_at(std::span<const std::byte> image, std::uint64_t offset, T& out) {
  if (!inside(image, offset, sizeof(T))) return false;
  std::memcpy(&out, image.data() + offset, sizeof(T));
  return true;
}

// Gives the template below the record types of one ELF class; the two classes differ in field
// widths and, for symbols, in field order.
struct Elf32 {
  using Ehdr = Elf32_Ehdr;
  using Shdr = Elf32_Shdr;
  using Sym = Elf32_Sym;
  static unsigned bind(unsigned char info) { return ELF32_ST_BIND(info); }
  static unsigned type(unsigned char info) { return ELF32_ST_TYPE(info); }
};

struct Elf64 {
  using Ehdr = Elf64_Ehdr;
  using Shdr = Elf64_Shdr;
  using Sym = Elf64_Sym;
  static unsigned bind(unsigned char info) { return ELF64_ST_BIND(info); }
  static unsigned type(unsigned char info) { return ELF64_ST_TYPE(info); }
};

template <class E>
Result read_symbols(std::span<const std::byte> image) {
  typename E::Ehdr eh{};
  if (!read_at(image, 0, eh)) return std::string("the ELF header is cut short");
  if (eh.e_shnum == 0 || eh.e_shoff == 0) return std::string("the file has no section headers");
  // Headers are indexed by the size of the struct, so any other stride in the file would misread
  // every entry after the first.
  if (eh.e_shentsize != sizeof(typename E::Shdr)) return std::string("the section header size is wrong");
  // With e_shoff bounded by the image size, adding index times the header size in section() cannot
  // overflow 64 bits.
  if (eh.e_shoff > image.size()) return std::string("the section headers lie outside the file");

  auto section = [&](std::uint64_t index, typename E::Shdr& out) {
    // The index may also come from sh_link, a value in the file, hence the check against the
    // section count.
    return index < eh.e_shnum && read_at(image, eh.e_shoff + index * sizeof(typename E::Shdr), out);
  };

  typename E::Shdr dynsym{};
  bool found = false;
  for (std::uint64_t i = 0; i < eh.e_shnum; ++i) {
    typename E::Shdr sh{};
    if (!section(i, sh)) return std::string("a section header lies outside the file");
    if (sh.sh_type == SHT_DYNSYM) {
      dynsym = sh;
      found = true;
      break;
    }
  }
  if (!found) return std::string("the file has no dynamic symbol table");
  if (dynsym.sh_entsize != sizeof(typename E::Sym)) return std::string("the dynamic symbol size is wrong");
  if (!inside(image, dynsym.sh_offset, dynsym.sh_size)) {
    return std::string("the dynamic symbol table lies outside the file");
  }
  typename E::Shdr strtab{};
  if (!section(dynsym.sh_link, strtab) || strtab.sh_type != SHT_STRTAB) {
    return std::string("the dynamic symbol table names no string table");
  }
  if (!inside(image, strtab.sh_offset, strtab.sh_size)) {
    return std::string("the dynamic string table lies outside the file");
  }
  const char* strings = reinterpret_cast<const char*>(image.data() + strtab.sh_offset);
  const std::uint64_t strings_size = strtab.sh_size;

  std::vector<std::string> names;
  // The division drops an incomplete last entry: with 24-byte symbols, 100 bytes hold 4 entries.
  const std::uint64_t count = dynsym.sh_size / sizeof(typename E::Sym);
  for (std::uint64_t i = 1; i < count; ++i) {  // entry 0 is the null symbol
    typename E::Sym sym{};
    if (!read_at(image, dynsym.sh_offset + i * sizeof(typename E::Sym), sym)) {
      return std::string("a dynamic symbol lies outside the file");
    }
    // Undefined symbols are the ones this object imports from elsewhere.
    if (sym.st_shndx == SHN_UNDEF) continue;
    const unsigned bind = E::bind(sym.st_info);
    if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
    const unsigned type = E::type(sym.st_info);
    if (type == STT_SECTION || type == STT_FILE) continue;
    // The low two bits of st_other hold the visibility; hidden and internal symbols cannot be
    // bound from outside.
    const unsigned visibility = sym.st_other & 3;
    if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
    if (sym.st_name >= strings_size) return std::string("a dynamic symbol name lies outside its string table");
    const char* name = strings + sym.st_name;
    // The search stops at the end of the table, so a length equal to the bytes left means no
    // terminator was found. In a 10-byte table, a name at 6 may have at most 3 characters plus its
    // zero byte.
    const std::size_t len = strnlen(name, strings_size - sym.st_name);
    if (len == strings_size - sym.st_name) return std::string("a dynamic symbol name is not terminated");
    names.emplace_back(name, len);
  }
  return names;
}

}  // namespace

Result exported_symbols(std::span<const std::byte> image) {
  unsigned char ident[EI_NIDENT] = {};
  if (image.size() < EI_NIDENT) return std::string("the file is too short for an ELF header");
  std::memcpy(ident, image.data(), EI_NIDENT);
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::string("the file is not an ELF file");
  // Fields are used as copied, without byte swapping, so a big-endian file would yield scrambled
  // offsets.
  if (ident[EI_DATA] != ELFDATA2LSB) return std::string("only little-endian ELF files are read");
  if (ident[EI_CLASS] == ELFCLASS64) return read_symbols<Elf64>(image);
  if (ident[EI_CLASS] == ELFCLASS32) return read_symbols<Elf32>(image);
  return std::string("the ELF class is unknown");
}

Result exported_symbols_of_file(const std::string& path) {
  const std::optional<std::string> bytes = platform::read_text_file(path, kMaxFile);
  if (!bytes) return "cannot read " + path;
  // The span only borrows from bytes, which lives until the return; the names in the result are
  // copies.
  return exported_symbols(std::as_bytes(std::span(bytes->data(), bytes->size())));
}

}  // namespace brovane::plughost
