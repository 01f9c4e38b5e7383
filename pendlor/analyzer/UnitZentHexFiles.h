#pragma once

// Intel HEX records: one text line each, ":" then upper-case hexadecimal digits of the data
// length, the 16-bit address (high byte first), the record type, the data and a checksum
// (the two's complement of the byte sum). Reading takes lines ended by CR LF or LF; the
// writers append lines ended by CR LF to a text in memory that the caller writes out whole.

#include <array>
#include <bitset>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pendlor::analyzer {

inline constexpr int32_t HexErrLineLength = 5512;            // length not odd or not 11..521
inline constexpr int32_t HexErrNoColon = 5513;               // the line does not begin with ":"
inline constexpr int32_t HexErrRecTypeNotAllowed = 5514;
inline constexpr int32_t HexErrLengthByteNotHex = 5515;
inline constexpr int32_t HexErrLengthMismatch = 5516;        // the line does not fit its length byte
inline constexpr int32_t HexErrByteNotHex = 5517;
inline constexpr int32_t HexErrChecksum = 5518;
inline constexpr int32_t HexErrFileIO = 5520;                // cannot be opened, read or closed
inline constexpr int32_t HexErrRecTypeNotHandled = 5521;
inline constexpr int32_t HexErrEofRecWithData = 5530;
inline constexpr int32_t HexErrDataRecWithoutData = 5531;
inline constexpr int32_t HexErrDataBeyondLastAddr = 5532;
inline constexpr int32_t HexErrDataOutsideComponents = 5533;
inline constexpr int32_t HexErrNoEofRecord = 5534;
inline constexpr int32_t HexErrAddrRecLength = 5535;         // address record without 2 data bytes
inline constexpr int32_t HexErrSegmBeyondLastAddr = 5536;
inline constexpr int32_t HexErrSegmNotInWindow = 5537;       // the segment leaves its 64 KiB window
inline constexpr int32_t HexErrFileWrite = 5544;             // cannot be created, written or closed
inline constexpr int32_t HexErrWrittenCountDiffers = 5545;   // the areas overlap

inline constexpr uint8_t HexRecData = 0;
inline constexpr uint8_t HexRecEof = 1;
inline constexpr uint8_t HexRecExtSegmAddr = 2;
inline constexpr uint8_t HexRecExtLinearAddr = 4;

inline constexpr size_t HexLineLengthMin = 11;
inline constexpr size_t HexLineLengthMax = 521; // 255 data bytes

using THexRecTypes = std::bitset<256>;
// The record types the image reader takes: data, end of file, segment and linear address.
THexRecTypes HexFileRecTypes();

// Byte 0 holds the data length, the data follow it.
using THexDataBuffer = std::array<uint8_t, 256>;

// Where log lines go; the program passes its log window's AddLogLine.
using TZentLogProc = std::function<void(std::u16string_view)>;

// The text of a HEX file, read in blocks, so that a file of any size costs one block and one
// line of memory.
class THexTextReader {
public:
  // Gives the bytes read into the buffer, 0 at the end, or -1 with the error in errno.
  using TReadProc = std::function<ptrdiff_t(char* buffer, size_t size)>;
  explicit THexTextReader(TReadProc read);
  // A reader over a text in memory, which must outlive it.
  static THexTextReader FromText(std::string_view text);

  // True at the end of the text and after a read error.
  bool AtEnd();
  // The system's error number of a failed read, 0 without one.
  int IOError() const { return fIOError; }
  // The next line without its LF or CR LF, at most maxLength characters; false when the line
  // holds more (then maxLength + 1 of them have been read).
  bool ReadLine(std::string& line, size_t maxLength);

private:
  bool Fill();

  TReadProc fRead;
  std::vector<char> fBuffer;
  size_t fPos = 0;
  size_t fEnd = 0;
  int fIOError = 0;
  bool fEof = false;
};

// Reads one line and parses it with the given types. A line longer than 521 characters is
// refused with 5512 once 522 of them are read; a read error gives 5520 with the system's
// error number in IOErrorNo.
bool ReadHexFileLine(THexTextReader& f, const THexRecTypes& allowedTypes, std::string& line, uint8_t& recType,
                     int32_t& ioErrorNo, int32_t& errorNo, THexDataBuffer& data, uint16_t& addr);

// Checks the length (5512) and the ":" (5513), decodes the record, then checks its type (5514).
bool ParseHexLine(std::string_view line, const THexRecTypes& allowedTypes, uint8_t& recType, int32_t& errorNo,
                  THexDataBuffer& data, uint16_t& addr);
// The length byte (5515, 5516), the other bytes (5517) and the checksum (5518).
bool DecodeHexRecord(std::string_view line, uint8_t& recType, int32_t& errorNo, THexDataBuffer& data, uint16_t& addr);

std::string FormatHexRecord(uint16_t addr, uint8_t recType, const THexDataBuffer& data);
// Appends the record and CR LF to the text; Line is the record.
void WriteHexDataRecord(std::string& text, uint16_t addr, uint8_t recType, const THexDataBuffer& data,
                        std::string& line);
void LogHexDataRecord(uint16_t addr, uint8_t recType, const THexDataBuffer& data, const TZentLogProc& log);
// Appends ":00000001FF" and CR LF.
void WriteHexEofRecord(std::string& text);

} // namespace pendlor::analyzer
