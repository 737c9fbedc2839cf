#include "platform/module/ModuleFileCheck.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t kMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr uint16_t kMachine = EM_S390;
#elif defined(__loongarch__)
constexpr uint16_t kMachine = EM_LOONGARCH;
#else
#error "the ELF machine of this processor is not known here"
#endif

// Exactly `size` bytes at `offset`, or false.
bool ReadAt(int fd, void* into, size_t size, uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Where `length` bytes from `offset` end, without overflowing.
uint64_t End(uint64_t offset, uint64_t length) {
  return offset > UINT64_MAX - length ? UINT64_MAX : offset + length;
}

std::string CutShort(uint64_t size, uint64_t needed) {
  return "is cut short (" + std::to_string(size) + " of at least " + std::to_string(needed) +
         " bytes)";
}

}  // namespace

std::string ModuleFileFault(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return "cannot be examined";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  Ehdr header;
  const size_t head = static_cast<size_t>(std::min<uint64_t>(size, sizeof header));
  std::memset(&header, 0, sizeof header);
  if (!ReadAt(fd, &header, head, 0)) return "cannot be read";
  if (head < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return "is not a shared object (no ELF header)";
  if (head < sizeof header) return CutShort(size, sizeof header);
  if (header.e_ident[EI_CLASS] != kClass)
    return kClass == ELFCLASS64 ? "is built for 32-bit programs, this one is 64-bit"
                                : "is built for 64-bit programs, this one is 32-bit";
  if (header.e_ident[EI_DATA] != kByteOrder) return "is built for the other byte order";
  if (header.e_ident[EI_VERSION] != EV_CURRENT) return "is not a shared object (ELF version)";
  if (header.e_type != ET_DYN) return "is not a shared object";
  if (header.e_machine != kMachine) return "is built for another kind of processor";

  // The program header table: what dlopen maps.
  if (header.e_phnum == 0 || header.e_phnum == PN_XNUM || header.e_phentsize != sizeof(Phdr))
    return "is damaged (its program header table)";
  uint64_t needed = End(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Phdr));
  if (needed > size) return CutShort(size, needed);
  std::vector<Phdr> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(Phdr), header.e_phoff))
    return "cannot be read";
  for (const Phdr& segment : segments)
    needed = std::max(needed, End(segment.p_offset, segment.p_filesz));

  // The section header table, which a whole file ends with. More sections than its
  // count field holds are counted in the first section header's size.
  if (header.e_shoff != 0) {
    if (header.e_shentsize != sizeof(Shdr)) return "is damaged (its section header table)";
    uint64_t sections = header.e_shnum;
    if (sections == 0) {
      Shdr first;
      needed = std::max(needed, End(header.e_shoff, sizeof first));
      if (needed > size) return CutShort(size, needed);
      if (!ReadAt(fd, &first, sizeof first, header.e_shoff)) return "cannot be read";
      sections = first.sh_size;
    }
    if (sections > UINT32_MAX) return "is damaged (its section header table)";
    needed = std::max(needed, End(header.e_shoff, sections * sizeof(Shdr)));
  }
  if (needed > size) return CutShort(size, needed);
  return {};
}

}  // namespace platform
