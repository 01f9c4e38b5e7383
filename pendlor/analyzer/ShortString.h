#pragma once

// A byte text of at most N bytes that cuts silently on assignment, as the analyzers' short
// strings do. The bytes are CP1252 text or raw record bytes, never UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace pendlor::analyzer {

template <size_t N>
class TShortString {
public:
  static constexpr size_t MaxLength = N;

  TShortString() = default;
  explicit TShortString(std::string_view bytes) : fBytes(bytes.substr(0, N)) {}
  explicit TShortString(const char* bytes) : TShortString(std::string_view(bytes)) {}
  TShortString& operator=(std::string_view bytes) {
    fBytes.assign(bytes.substr(0, N));
    return *this;
  }
  TShortString& operator=(const char* bytes) { return *this = std::string_view(bytes); }

  const std::string& Str() const { return fBytes; }
  operator std::string_view() const { return fBytes; }
  size_t size() const { return fBytes.size(); }
  bool empty() const { return fBytes.empty(); }
  void clear() { fBytes.clear(); }

  friend bool operator==(const TShortString& a, const TShortString& b) { return a.fBytes == b.fBytes; }
  friend bool operator==(const TShortString& a, std::string_view b) { return a.fBytes == b; }

private:
  std::string fBytes;
};

} // namespace pendlor::analyzer
