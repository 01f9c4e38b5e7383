#pragma once

// Version data embedded at build time in a section of its own of a program or shared library
// (the stand-in for a version resource), and the reader that finds it in an ELF file.
//
// Section ".zent_version", little-endian: the magic "ZENTVER1", a 32-bit entry count, then per
// entry a 16-bit key length, the key, a 32-bit value length and the value. Keys are the query
// paths of a version resource ("VarFileInfo\Translation" with a 32-bit value,
// "StringFileInfo\040904E4\ProductVersion" with a UTF-8 text).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zent::platform::versiondata {

inline constexpr std::string_view sectionName = ".zent_version";
inline constexpr std::string_view magic = "ZENTVER1";

// Random access to the bytes of a file or of memory.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly length bytes at offset; false when they are not all there.
  virtual bool readAt(uint64_t offset, void* data, size_t length) const = 0;
};

class MemorySource : public ByteSource {
public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool readAt(uint64_t offset, void* data, size_t length) const override;

private:
  std::span<const uint8_t> bytes_;
};

class FileSource : public ByteSource {
public:
  // An unreadable file is a source of 0 bytes.
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  uint64_t size() const override { return size_; }
  bool readAt(uint64_t offset, void* data, size_t length) const override;

private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The contents of the named section of an ELF file (32 or 64 bits, little-endian), when every
// header, name and offset on the way lies inside the file.
std::optional<std::vector<uint8_t>> findElfSection(const ByteSource& file, std::string_view name);

struct VersionData {
  std::vector<std::pair<std::string, std::string>> entries;
  // The value of the first entry with this key.
  const std::string* find(std::string_view key) const;
};

// The entries of a section's contents, when the whole of it is well-formed.
std::optional<VersionData> parseVersionData(std::span<const uint8_t> section);
// The section's contents as the builder writes them.
std::vector<uint8_t> serializeVersionData(const VersionData& data);

// The version data of the file at path; none when the file is missing, no ELF file, or has no
// well-formed version section.
std::optional<VersionData> readVersionDataOfFile(const std::string& path);

} // namespace zent::platform::versiondata
