/*
 * Decodes line by line: the derived reader fills the line buffer, encodeLineAsBinary turns it into
 * record bytes, isLineValid checks them and actOnRecord delivers data or moves the base address.
 * The steps share the line and record members, so each relies on the one before it. An address
 * record stays in force for the data records after it until another replaces it.
 */
#include "vantel/runtime/HexFileReader.h"

#include <cstring>

#include "vantel/runtime/Exception.h"

namespace zent::hexfiles {

namespace {

enum RecordType : unsigned char {
  data = 0x00,
  endOfFile = 0x01,
  extendedSegmentAddress = 0x02,
  startSegmentAddress = 0x03,
  extendedLinearAddress = 0x04,
  startLinearAddress = 0x05,
};

// Digit values by character, -1 for anything else; lower case counts as upper case.
constexpr std::array<signed char, 256> makeDigitValues() {
  std::array<signed char, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 16; ++i) {
    v[static_cast<unsigned char>("0123456789ABCDEF"[i])] = static_cast<signed char>(i);
    v[static_cast<unsigned char>("0123456789abcdef"[i])] = static_cast<signed char>(i);
  }
  return v;
}

constexpr std::array<signed char, 256> digitValues = makeDigitValues();

} // namespace

const char* const HexFileReader::HEX_CHARS = "0123456789ABCDEF";

HexFileReader::HexFileReader(void* context, HexFileCallback callback) : context(context), callback(callback) {}

HexFileReader::~HexFileReader() = default;

void HexFileReader::setCallback(void* newContext, HexFileCallback newCallback) {
  if (!newCallback) throw exceptions::Exception(0, "Callback must not be NULL");
  context = newContext;
  callback = newCallback;
}

bool HexFileReader::encodeLineAsBinary() {
  size_t length = strnlen(line.data(), line.size());
  for (size_t i = 0; i < length; ++i) {
    if (line[i] == '\n' || line[i] == '\r') {
      length = i;
      break;
    }
  }
  recordLength = 0;
  // A colon plus digit pairs is always an odd count: ":00000001FF" has 11 characters and gives 5
  // bytes. The longest record takes 75; a longer line is cut to 76 by the buffer, an even count,
  // and so refused here.
  if (length % 2 == 0 || line[0] != ':' || (length - 1) / 2 > record.size()) return false;
  for (size_t i = 1; i < length; i += 2) {
    int high = digitValues[static_cast<unsigned char>(line[i])];
    int low = digitValues[static_cast<unsigned char>(line[i + 1])];
    if (high < 0 || low < 0) return false;
    record[recordLength++] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

bool HexFileReader::isLineValid() const {
  // The 5 bytes 00 00 00 01 FF pass: the length byte 0 plus 5 matches, and the sum 0x100 has a low
  // byte of 0.
  if (recordLength == 0 || recordLength != size_t(record[0]) + 5) return false;
  unsigned sum = 0;
  for (size_t i = 0; i < recordLength; ++i) sum += record[i];
  return (sum & 0xFF) == 0;
}

void HexFileReader::fireCallback() {
  if (!callback || !isLineValid()) return;
  const uint32_t offset = uint32_t(record[1]) << 8 | record[2];
  callback(context, baseAddress + offset, &record[4], record[0]);
}

HexFileReader::Step HexFileReader::actOnRecord() {
  const unsigned char length = record[0];
  const bool atZero = record[1] == 0 && record[2] == 0;
  // Taken before the length is known to be 2, which stays inside the fixed array; shorter records
  // leave stale bytes here, so use it only after the length check.
  const uint32_t value = uint32_t(record[4]) << 8 | record[5];
  switch (record[3]) {
  case data:
    fireCallback();
    return Step::next;
  case endOfFile:
    return Step::end;
  case extendedSegmentAddress:
    if (length != 2 || !atZero) return Step::fail;
    baseAddress = value << 4;
    return Step::next;
  case extendedLinearAddress:
    if (length != 2 || !atZero) return Step::fail;
    // A value of 0x0800 gives base 0x08000000, so data at offset 0x0100 is reported at 0x08000100.
    baseAddress = value << 16;
    return Step::next;
  case startSegmentAddress:
  case startLinearAddress:
    return length == 4 && atZero ? Step::next : Step::fail;
  default:
    return Step::next;
  }
}

bool HexFileReader::decodeFile() {
  if (!callback) return false;
  // Every decoding starts over: a base address left by an earlier one would shift the image.
  baseAddress = 0;
  if (!openFile()) return false;

  struct CloseOnThrow {
    HexFileReader& reader;
    bool armed = true;
    ~CloseOnThrow() {
      if (armed) reader.closeFile();
    }
  } guard{*this};

  // Starting at fail makes a source without lines fail; a bad line after good records leaves next,
  // which is not end either.
  Step step = Step::fail;
  while (readNextLine(line.data(), lineBufferSize)) {
    if (!encodeLineAsBinary() || !isLineValid()) break;
    step = actOnRecord();
    if (step != Step::next) break;
  }
  // Disarmed first, so that the normal path closes once and can use the result.
  guard.armed = false;
  const bool closed = closeFile();
  return step == Step::end && closed;
}

} // namespace zent::hexfiles
