/*
 * Turns lines of Intel HEX text into checked records and records back into lines. Characters come
 * in through THexTextReader, which refills one block from a read function and hands out single
 * lines; ReadHexFileLine passes such a line to ParseHexLine, which has DecodeHexRecord take it
 * apart. In both directions a record's data travel in a THexDataBuffer that carries its own
 * length. The writers build a record in memory and append it to the caller's text or pass it to a
 * log. Reading stops at the first fault found and reports it as false with an error number.
 */
#include "pendlor/analyzer/UnitZentHexFiles.h"

#include <cerrno>
#include <cstring>

#include "pendlor/foundation/AnsiText.h"

namespace pendlor::analyzer {

namespace {

constexpr size_t ReadBlockSize = 65536;

// The value of a hexadecimal digit of either case, -1 for any other character.
constexpr std::array<int8_t, 256> MakeHexDigitValues() {
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int c = '0'; c <= '9'; ++c) v[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) v[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) v[c] = static_cast<int8_t>(c - 'a' + 10);
  return v;
}
constexpr auto HexDigitValues = MakeHexDigitValues();

// The byte of the two digits at line[pos], -1 when one is no hexadecimal digit.
int HexByteAt(std::string_view line, size_t pos) {
  const int hi = HexDigitValues[static_cast<uint8_t>(line[pos])];
  const int lo = HexDigitValues[static_cast<uint8_t>(line[pos + 1])];
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

constexpr char UpperHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& s, uint8_t b) {
  s.push_back(UpperHexDigits[b >> 4]);
  s.push_back(UpperHexDigits[b & 0x0F]);
}

} // namespace

THexRecTypes HexFileRecTypes() {
  THexRecTypes types;
  types.set(HexRecData).set(HexRecEof).set(HexRecExtSegmAddr).set(HexRecExtLinearAddr);
  return types;
}

// ---- Reading ----

THexTextReader::THexTextReader(TReadProc read) : fRead(std::move(read)), fBuffer(ReadBlockSize) {}

THexTextReader THexTextReader::FromText(std::string_view text) {
  // The position lives in the mutable lambda, so a call goes on where the last one stopped; once
  // all is handed out n is 0, which Fill takes for the end.
  return THexTextReader([text, pos = size_t{0}](char* buffer, size_t size) mutable -> ptrdiff_t {
    const size_t n = std::min(size, text.size() - pos);
    std::memcpy(buffer, text.data() + pos, n);
    pos += n;
    return static_cast<ptrdiff_t>(n);
  });
}

bool THexTextReader::Fill() {
  if (fPos < fEnd) return true;
  // After the end or an error the read function is not called again.
  if (fEof) return false;
  for (;;) {
    const ptrdiff_t n = fRead(fBuffer.data(), fBuffer.size());
    if (n > 0) {
      fPos = 0;
      fEnd = static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // A failed read that left errno at 0 is stored as EIO, since 0 in fIOError means that no error
    // occurred.
    if (n < 0) fIOError = errno != 0 ? errno : EIO;
    fEof = true;
    return false;
  }
}

bool THexTextReader::AtEnd() { return !Fill(); }

bool THexTextReader::ReadLine(std::string& line, size_t maxLength) {
  line.clear();
  while (Fill()) {
    const char c = fBuffer[fPos++];
    if (c == '\n') return true;
    // The CR may be the last character of a block; Fill then loads the next block over it, which
    // does no harm as c is already copied. A CR without a following LF stays in the line.
    if (c == '\r' && Fill() && fBuffer[fPos] == '\n') {
      ++fPos;
      return true;
    }
    line.push_back(c);
    if (line.size() > maxLength) return false;
  }
  // Text that ends without LF still gives a line. A read error also ends here with true, which is
  // why ReadHexFileLine asks for IOError first.
  return true;
}

bool ReadHexFileLine(THexTextReader& f, const THexRecTypes& allowedTypes, std::string& line, uint8_t& recType,
                     int32_t& ioErrorNo, int32_t& errorNo, THexDataBuffer& data, uint16_t& addr) {
  ioErrorNo = 0;
  errorNo = 0;
  const bool whole = f.ReadLine(line, HexLineLengthMax);
  if (f.IOError() != 0) {
    ioErrorNo = f.IOError();
    errorNo = HexErrFileIO;
    return false;
  }
  if (!whole) {
    errorNo = HexErrLineLength;
    return false;
  }
  return ParseHexLine(line, allowedTypes, recType, errorNo, data, addr);
}

bool ParseHexLine(std::string_view line, const THexRecTypes& allowedTypes, uint8_t& recType, int32_t& errorNo,
                  THexDataBuffer& data, uint16_t& addr) {
  errorNo = 0;
  // The colon plus pairs of digits makes an odd count, so an even length cannot be a whole record.
  if (line.size() % 2 == 0 || line.size() < HexLineLengthMin || line.size() > HexLineLengthMax) {
    errorNo = HexErrLineLength;
    return false;
  }
  if (line[0] != ':') {
    errorNo = HexErrNoColon;
    return false;
  }
  if (!DecodeHexRecord(line, recType, errorNo, data, addr)) return false;
  if (!allowedTypes.test(recType)) {
    errorNo = HexErrRecTypeNotAllowed;
    return false;
  }
  return true;
}

bool DecodeHexRecord(std::string_view line, uint8_t& recType, int32_t& errorNo, THexDataBuffer& data, uint16_t& addr) {
  errorNo = 0;
  const int length = line.size() >= 3 ? HexByteAt(line, 1) : -1;
  if (length < 0) {
    errorNo = HexErrLengthByteNotHex;
    return false;
  }
  const size_t lineBytes = (line.size() - 1) / 2;
  // Length, address, type and checksum take 5 bytes. So 11 characters give 5 bytes and need length
  // 0, while 521 give 260 and need 255; this also bounds the bytes stored below to 259.
  if (lineBytes < 5 || static_cast<size_t>(length) != lineBytes - 5) {
    errorNo = HexErrLengthMismatch;
    return false;
  }
  // Address (2), type and data, then the checksum.
  uint8_t bytes[260];
  unsigned sum = static_cast<unsigned>(length);
  for (size_t i = 1; i < lineBytes; ++i) {
    const int b = HexByteAt(line, 1 + 2 * i);
    if (b < 0) {
      errorNo = HexErrByteNotHex;
      return false;
    }
    bytes[i - 1] = static_cast<uint8_t>(b);
    if (i + 1 < lineBytes) sum += static_cast<unsigned>(b);
  }
  // For ":00000001FF" the sum is 1, and its two's complement as a byte is FF, the checksum given.
  if (static_cast<uint8_t>(-sum) != bytes[lineBytes - 2]) {
    errorNo = HexErrChecksum;
    return false;
  }
  // The outputs are set only from here on, so a record that fails to decode leaves them as they
  // were.
  addr = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  recType = bytes[2];
  data[0] = static_cast<uint8_t>(length);
  std::memcpy(data.data() + 1, bytes + 3, static_cast<size_t>(length));
  return true;
}

// ---- Writing ----

std::string FormatHexRecord(uint16_t addr, uint8_t recType, const THexDataBuffer& data) {
  const uint8_t length = data[0];
  std::string line;
  line.reserve(11 + 2 * length);
  line.push_back(':');
  const uint8_t head[] = {length, static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr), recType};
  unsigned sum = 0;
  for (const uint8_t b : head) {
    AppendHexByte(line, b);
    sum += b;
  }
  for (size_t i = 1; i <= length; ++i) {
    AppendHexByte(line, data[i]);
    sum += data[i];
  }
  AppendHexByte(line, static_cast<uint8_t>(-sum));
  return line;
}

void WriteHexDataRecord(std::string& text, uint16_t addr, uint8_t recType, const THexDataBuffer& data,
                        std::string& line) {
  line = FormatHexRecord(addr, recType, data);
  text += line;
  text += "\r\n";
}

void LogHexDataRecord(uint16_t addr, uint8_t recType, const THexDataBuffer& data, const TZentLogProc& log) {
  if (log) log(foundation::AnsiToText(FormatHexRecord(addr, recType, data)));
}

void WriteHexEofRecord(std::string& text) { text += ":00000001FF\r\n"; }

} // namespace pendlor::analyzer
