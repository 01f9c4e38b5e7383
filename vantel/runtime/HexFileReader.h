#pragma once

// Decoder of Intel HEX text (record types 00 to 05, 16-bit segment and 32-bit linear address
// extension). Every data record goes to a callback as an absolute 32-bit address, a pointer
// to the data and a length; the pointer is valid during the call only. Where the lines come
// from is left to the derived readers.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zent::hexfiles {

using HexFileCallback = void (*)(void* context, uint32_t address, const unsigned char* data, unsigned char length);

class HexFileReader {
public:
  // A null callback is accepted here; decodeFile then fails without opening anything.
  HexFileReader(void* context, HexFileCallback callback);
  virtual ~HexFileReader();

  HexFileReader(const HexFileReader&) = delete;
  HexFileReader& operator=(const HexFileReader&) = delete;

  // Throws zent::exceptions::Exception (code 0, "Callback must not be NULL") for a null callback.
  void setCallback(void* context, HexFileCallback callback);

  // Decodes the whole source from its start, with base address 0, and hands every data
  // record to the callback. True only when the end record was reached and the source closed
  // cleanly; on a bad line the records before it have been delivered. An exception from the
  // callback passes through, after the source has been closed.
  bool decodeFile();

  // The line buffer's text (cut at the first LF and CR) into the current record: ":" and an
  // even number of hex digits of either case.
  bool encodeLineAsBinary();
  // The current record holds exactly length + 5 bytes that sum to 0 modulo 256.
  bool isLineValid() const;
  // Hands the current record to the callback as a data record, when it is valid and a
  // callback is set.
  void fireCallback();

  virtual bool openFile() = 0;
  virtual bool closeFile() = 0;
  // Reads the next line, without its line feed, as a terminated text of at most size - 1
  // characters. False when the source is at its end or the end was met on this line.
  virtual bool readNextLine(char* buffer, unsigned char size) = 0;

  static const char* const HEX_CHARS;
  static constexpr unsigned char lineBufferSize = 77;
  // Length, address (2), type, up to 32 data bytes, checksum.
  static constexpr size_t maxRecordBytes = 37;

private:
  enum class Step { next, end, fail };
  Step actOnRecord();

  void* context;
  HexFileCallback callback;
  uint32_t baseAddress = 0;
  std::array<unsigned char, maxRecordBytes> record{};
  size_t recordLength = 0;
  std::array<char, lineBufferSize> line{};
};

} // namespace zent::hexfiles
