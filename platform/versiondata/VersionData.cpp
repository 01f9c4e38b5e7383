/*
 * Finds a named section in an ELF file and turns its bytes into key and value pairs, or pairs back
 * into bytes. Reading runs from a ByteSource through findElfSection, which follows the section
 * header table and its name table, to parseVersionData. Numbers from the file are checked against
 * its size or the section's before they are used, and a failed check yields no result rather than
 * a partial one.
 */
#include "platform/versiondata/VersionData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace zent::platform::versiondata {

namespace {

// A corrupt header could name any size; real version sections are a few hundred bytes.
constexpr uint64_t maxSectionSize = 1 << 20;

// Subtracts instead of adding offset and length, whose sum could wrap round and pass. With offset
// 8, length 4 and total 10, 8 is compared with 6 and refused.
bool fits(uint64_t offset, uint64_t length, uint64_t total) { return length <= total && offset <= total - length; }

// Starts at the last, most significant byte: 34 12 becomes 0x1234.
uint64_t le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Where the fields that lead to the sections sit, for each ELF class.
struct ElfLayout {
  size_t headerSize;
  size_t shoffAt, shoffBytes, shentsizeAt, shnumAt, shstrndxAt;
  size_t sectionHeaderSize;
  size_t nameAt, typeAt, offsetAt, sizeAt, addrBytes;
};
constexpr ElfLayout elf32{52, 32, 4, 46, 48, 50, 40, 0, 4, 16, 20, 4};
constexpr ElfLayout elf64{64, 40, 8, 58, 60, 62, 64, 0, 4, 24, 32, 8};

constexpr uint32_t shtNobits = 8;

struct Section {
  uint32_t name;
  uint32_t type;
  uint64_t offset;
  uint64_t size;
};

} // namespace

bool MemorySource::readAt(uint64_t offset, void* data, size_t length) const {
  if (!fits(offset, length, bytes_.size())) return false;
  if (length) std::memcpy(data, bytes_.data() + offset, length);
  return true;
}

FileSource::FileSource(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // For anything but a regular file the size stays 0, so readAt refuses every non-empty read.
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::readAt(uint64_t offset, void* data, size_t length) const {
  if (fd_ < 0 || !fits(offset, length, size_)) return false;
  auto* out = static_cast<uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
    // pread may deliver less than asked, hence the loop; 0 here means the file has become shorter
    // since its size was taken.
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::vector<uint8_t>> findElfSection(const ByteSource& file, std::string_view name) {
  uint8_t header[64] = {};
  if (!file.readAt(0, header, 16)) return std::nullopt;
  if (std::memcmp(header, "\x7F" "ELF", 4) != 0 || header[5] != 1 /* little-endian */) return std::nullopt;
  const ElfLayout* layout = header[4] == 1 ? &elf32 : header[4] == 2 ? &elf64 : nullptr;
  // The first 16 bytes tell the class, and only the class tells how long the full header is.
  if (!layout || !file.readAt(0, header, layout->headerSize)) return std::nullopt;

  const uint64_t shoff = le(header + layout->shoffAt, static_cast<int>(layout->shoffBytes));
  const uint64_t shentsize = le(header + layout->shentsizeAt, 2);
  const uint64_t shnum = le(header + layout->shnumAt, 2);
  const uint64_t shstrndx = le(header + layout->shstrndxAt, 2);
  if (shnum == 0 || shstrndx >= shnum || shentsize < layout->sectionHeaderSize) return std::nullopt;
  // Both factors are 16-bit values, so the product cannot overflow. Once the whole table fits,
  // readSection's offsets cannot wrap either.
  if (!fits(shoff, shnum * shentsize, file.size())) return std::nullopt;

  auto readSection = [&](uint64_t index, Section& s) {
    uint8_t raw[64] = {};
    // Entries are shentsize apart, but only the part the layout knows is read; that keeps larger
    // entries readable and raw from overflowing.
    if (!file.readAt(shoff + index * shentsize, raw, layout->sectionHeaderSize)) return false;
    const int addr = static_cast<int>(layout->addrBytes);
    s = {static_cast<uint32_t>(le(raw + layout->nameAt, 4)), static_cast<uint32_t>(le(raw + layout->typeAt, 4)),
         le(raw + layout->offsetAt, addr), le(raw + layout->sizeAt, addr)};
    return true;
  };

  Section names{};
  if (!readSection(shstrndx, names) || names.type == shtNobits || !fits(names.offset, names.size, file.size()))
    return std::nullopt;

  // The extra byte takes the terminating NUL, so a longer name that merely begins with the wanted
  // text, such as ".zent_version2", does not match.
  std::vector<char> candidate(name.size() + 1);
  for (uint64_t i = 0; i < shnum; ++i) {
    Section s{};
    if (!readSection(i, s)) return std::nullopt;
    // The name must end (NUL) inside the name table.
    if (s.name >= names.size || names.size - s.name < candidate.size()) continue;
    if (!file.readAt(names.offset + s.name, candidate.data(), candidate.size())) return std::nullopt;
    if (std::string_view(candidate.data(), name.size()) != name || candidate.back() != '\0') continue;
    // The first section with the name decides: if its contents are unusable, the search ends
    // instead of trying later ones.
    if (s.type == shtNobits || s.size > maxSectionSize || !fits(s.offset, s.size, file.size())) return std::nullopt;
    std::vector<uint8_t> contents(static_cast<size_t>(s.size));
    if (!file.readAt(s.offset, contents.data(), contents.size())) return std::nullopt;
    return contents;
  }
  return std::nullopt;
}

const std::string* VersionData::find(std::string_view key) const {
  // The returned pointer refers into entries and holds only until they are changed or destroyed.
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

std::optional<VersionData> parseVersionData(std::span<const uint8_t> section) {
  size_t at = 0;
  auto take = [&](size_t n) -> const uint8_t* {
    // at never passes the section's end, so the subtraction cannot wrap; a refused take leaves at
    // where it was.
    if (n > section.size() - at) return nullptr;
    const uint8_t* p = section.data() + at;
    at += n;
    return p;
  };
  const uint8_t* head = take(magic.size() + 4);
  if (!head || std::memcmp(head, magic.data(), magic.size()) != 0) return std::nullopt;
  const uint64_t count = le(head + magic.size(), 4);
  VersionData data;
  // The count is not used to reserve memory: one that is too large just fails at the first entry
  // that is missing.
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* keyLength = take(2);
    if (!keyLength) return std::nullopt;
    const uint8_t* key = take(static_cast<size_t>(le(keyLength, 2)));
    const uint8_t* valueLength = key ? take(4) : nullptr;
    if (!valueLength) return std::nullopt;
    const size_t valueSize = static_cast<size_t>(le(valueLength, 4));
    const uint8_t* value = take(valueSize);
    if (!value) return std::nullopt;
    data.entries.emplace_back(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(le(keyLength, 2))),
                              std::string(reinterpret_cast<const char*>(value), valueSize));
  }
  return data;
}

std::vector<uint8_t> serializeVersionData(const VersionData& data) {
  std::vector<uint8_t> out(magic.begin(), magic.end());
  auto put = [&](uint64_t v, int bytes) {
    // Writes the low byte first, the reverse of le.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(data.entries.size(), 4);
  // Key "A" with value "xy" becomes 01 00 41 02 00 00 00 78 79.
  for (const auto& [key, value] : data.entries) {
    put(key.size(), 2);
    out.insert(out.end(), key.begin(), key.end());
    put(value.size(), 4);
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

std::optional<VersionData> readVersionDataOfFile(const std::string& path) {
  const FileSource file(path);
  const auto section = findElfSection(file, sectionName);
  if (!section) return std::nullopt;
  return parseVersionData(*section);
}

} // namespace zent::platform::versiondata
