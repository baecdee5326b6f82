/*
 * Finds a section by name in an ELF file: it checks the file header, loads the section headers and
 * their name table, and copies out the bytes of the first section that matches.
 */
#include "ElfSection.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace vl::win {
namespace {
bool ReadAt(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size, std::uint64_t fileSize) {
  // Written as a subtraction because offset + size could wrap around and pass the test.
  if (offset > fileSize || size > fileSize - offset) return false;
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount()) == size;
}
}  // namespace

bool ReadElfSection(const std::string& path, const std::string& section, std::string* out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  auto fileSize = static_cast<std::uint64_t>(in.tellg());
  Elf64_Ehdr eh;
  if (!ReadAt(in, 0, &eh, sizeof eh, fileSize)) return false;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
      eh.e_shstrndx >= eh.e_shnum)
    return false;
  std::vector<Elf64_Shdr> headers(eh.e_shnum);
  if (!ReadAt(in, eh.e_shoff, headers.data(), headers.size() * sizeof(Elf64_Shdr), fileSize)) return false;
  const Elf64_Shdr& names = headers[eh.e_shstrndx];
  // Limits the name table to 16 MiB before memory is set aside for it.
  if (names.sh_size > (1u << 24)) return false;
  std::string table(names.sh_size, '\0');
  if (!ReadAt(in, names.sh_offset, table.data(), table.size(), fileSize)) return false;
  for (const auto& sh : headers) {
    // SHT_NOBITS sections have no bytes in the file. The string's own terminator bounds a name
    // that runs to the table's end.
    if (sh.sh_name >= table.size() || sh.sh_type == SHT_NOBITS) continue;
    if (section != table.c_str() + sh.sh_name) continue;
    out->assign(sh.sh_size, '\0');
    return ReadAt(in, sh.sh_offset, out->data(), out->size(), fileSize);
  }
  return false;
}

}  // namespace vl::win
