/*
 * Reads the names a 64-bit little-endian ELF image lists in its dynamic section: its own soname,
 * if it has one, and each DT_NEEDED name in the order the entries appear. The program headers give
 * the PT_DYNAMIC segment and the PT_LOAD segments. The dynamic entries are scanned up to DT_NULL,
 * keeping string-table offsets. DT_STRTAB holds an address, so the load segments map it to a file
 * offset before any name is read. Headers and entries are copied through At, and the string table
 * is cut only after its bounds are checked, so a short or inconsistent image gives false.
 */
#include "authoring/elf_needs.h"

#include <elf.h>

#include <cstring>

namespace tomel::authoring {
namespace {

// Copies a T out of `bytes` at `offset`. The first test rejects an offset past the end before the
// subtraction, so `bytes.size() - offset` cannot wrap. For example, a size of 64, an offset of 60
// and an 8-byte T give 4 < 8, so the result is false.
template <typename T>
bool At(std::string_view bytes, std::uint64_t offset, T& value) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return true;
}

}  // namespace

bool ReadElfNeeds(std::string_view bytes, TElfNeeds& needs) {
  // Cleared first, so names from an earlier call never remain in `needs`.
  needs = {};
  Elf64_Ehdr header{};
  // Requiring e_phentsize to equal sizeof(Elf64_Phdr) lets the loop below step through the headers
  // with that fixed stride.
  if (!At(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_phentsize != sizeof(Elf64_Phdr)) {
    return false;
  }
  std::vector<Elf64_Phdr> loads;
  Elf64_Phdr dynamic{};
  bool hasDynamic = false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    // The index is widened to 64 bits before the multiply, so a large e_phnum cannot overflow the
    // offset arithmetic.
    if (!At(bytes, header.e_phoff + std::uint64_t{i} * sizeof segment, segment)) return false;
    if (segment.p_type == PT_LOAD) loads.push_back(segment);
    if (segment.p_type == PT_DYNAMIC) dynamic = segment, hasDynamic = true;
  }
  if (!hasDynamic) return false;
  // The string table is named by its address; the loaded segments map it to the file.
  const auto fileOffset = [&loads](std::uint64_t address, std::uint64_t& offset) {
    for (const Elf64_Phdr& load : loads) {
      // Written as a subtraction so that p_vaddr + p_filesz is never formed. Only p_filesz counts,
      // because bytes past it exist in memory but not in the file.
      if (address >= load.p_vaddr && address - load.p_vaddr < load.p_filesz) {
        offset = load.p_offset + (address - load.p_vaddr);
        return true;
      }
    }
    return false;
  };
  std::vector<std::uint64_t> neededAt;
  std::uint64_t strtab = 0, strsz = 0, sonameAt = 0;
  bool hasSoname = false;
  // A trailing partial entry that does not fit inside p_filesz is not read.
  for (std::uint64_t at = dynamic.p_offset; at + sizeof(Elf64_Dyn) <= dynamic.p_offset + dynamic.p_filesz;
       at += sizeof(Elf64_Dyn)) {
    Elf64_Dyn entry{};
    if (!At(bytes, at, entry)) return false;
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_NEEDED) neededAt.push_back(entry.d_un.d_val);
    if (entry.d_tag == DT_SONAME) sonameAt = entry.d_un.d_val, hasSoname = true;
    if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr;
    if (entry.d_tag == DT_STRSZ) strsz = entry.d_un.d_val;
  }
  std::uint64_t table = 0;
  // If DT_STRTAB is missing, strtab stays 0 and this fails unless some load segment maps address
  // 0.
  if (!fileOffset(strtab, table) || table > bytes.size() || strsz > bytes.size() - table) return false;
  const std::string_view strings = bytes.substr(table, strsz);
  const auto text = [&strings](std::uint64_t at, std::string& out) {
    // Each name must start inside the table and end with a NUL inside it. An unterminated name
    // gives false rather than running on past strsz.
    if (at >= strings.size()) return false;
    const std::size_t end = strings.find('\0', at);
    if (end == std::string_view::npos) return false;
    out.assign(strings.substr(at, end - at));
    return true;
  };
  if (hasSoname && !text(sonameAt, needs.soname)) return false;
  for (std::uint64_t at : neededAt) {
    std::string name;
    if (!text(at, name)) return false;
    needs.needed.push_back(std::move(name));
  }
  return true;
}

}  // namespace tomel::authoring
