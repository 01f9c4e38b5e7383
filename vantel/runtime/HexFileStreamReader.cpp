/*
 * Feeds the decoder lines from a stream it owns, taking characters straight from the stream
 * buffer.
 */
#include "vantel/runtime/HexFileStreamReader.h"

#include <streambuf>

namespace zent::hexfiles {

HexFileStreamReader::HexFileStreamReader(void* context, HexFileCallback callback) : HexFileReader(context, callback) {}

HexFileStreamReader::~HexFileStreamReader() = default;

bool HexFileStreamReader::openFile() {
  stream = openStream();
  return stream != nullptr;
}

bool HexFileStreamReader::closeFile() {
  if (!stream) return true;
  if (!closeStream(*stream)) return false;
  stream.reset();
  return true;
}

bool HexFileStreamReader::readNextLine(char* buffer, unsigned char size) {
  if (!stream || !buffer || size == 0 || !stream->good()) return false;
  std::streambuf* source = stream->rdbuf();
  size_t kept = 0;
  for (;;) {
    const int c = source ? source->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
      buffer[kept] = '\0';
      // Reading the buffer directly leaves the stream's state alone, so the end is recorded by
      // hand for the next call's good() check.
      stream->setstate(std::ios::eofbit);
      return false;
    }
    if (c == '\n') break;
    // Keeps one place for the terminator; the surplus is still consumed, so the next call starts
    // on a new line.
    if (kept + 1 < size) buffer[kept++] = static_cast<char>(c);
  }
  buffer[kept] = '\0';
  return true;
}

} // namespace zent::hexfiles
