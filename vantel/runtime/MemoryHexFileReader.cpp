/*
 * Presents the caller's characters as an input stream, without copying them, for the base class to
 * decode.
 */
#include "vantel/runtime/MemoryHexFileReader.h"

#include <streambuf>

namespace zent::hexfiles {

namespace {

// Reads a fixed span of characters; the stream never writes through it.
class SpanBuffer : public std::streambuf {
public:
  SpanBuffer(const char* data, uint32_t size) {
    char* begin = const_cast<char*>(data);
    // Null data gives an empty range, so the first read meets the end whatever size says.
    setg(begin, begin, begin + (data ? size : 0));
  }
};

class SpanStream : public std::istream {
public:
  // The base starts without a buffer because the member is built after it; rdbuf then attaches it
  // and clears the error state.
  SpanStream(const char* data, uint32_t size) : std::istream(nullptr), buffer(data, size) { rdbuf(&buffer); }

private:
  SpanBuffer buffer;
};

} // namespace

MemoryHexFileReader::MemoryHexFileReader(const char* data, uint32_t size, void* context, HexFileCallback callback)
    : HexFileStreamReader(context, callback), data(data), size(size) {}

MemoryHexFileReader::~MemoryHexFileReader() = default;

std::unique_ptr<std::istream> MemoryHexFileReader::openStream() { return std::make_unique<SpanStream>(data, size); }

bool MemoryHexFileReader::closeStream(std::istream&) { return true; }

} // namespace zent::hexfiles
