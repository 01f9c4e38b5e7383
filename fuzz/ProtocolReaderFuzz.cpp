// Arbitrary bytes as a protocol file: the reader fills the ride or ends with a range error,
// never makes more rows than the file has sections, keeps at most 32 sensors, and whatever it
// read is written again as a protocol that reads back to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/windows/ProtocolFile.h"

using namespace pendlor::foundation;
using namespace pendlor::windows;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TZentIniFile file(u"/nonexistent/Protocol.plr", false);
  file.SetReadOnly(true);
  file.LoadFromBytes(bytes, TTextEncoding::Ansi);
  TStringList sections;
  file.ReadSections(sections);
  TRideRecord ride;
  TMetadataModel metadata;
  TProtocolStore rows;
  try {
    ReadProtocol(file, 16, ride, metadata, rows);
  } catch (const TProtocolRangeError&) {
    return 0;
  }
  int64_t total = 0;
  for (int fa = 1; fa <= MaxFACount; ++fa) total += rows.GetProtocolRowCount(fa);
  if (total > sections.Count() || metadata.SenCount() > 32 || ride.FACount > 16) std::abort();

  const std::string again = EncodeTextAs(ProtocolText(ride, false, metadata, rows), TTextEncoding::Ansi);
  TZentIniFile second(u"/nonexistent/Protocol.plr", false);
  second.SetReadOnly(true);
  second.LoadFromBytes(again, TTextEncoding::Ansi);
  TRideRecord ride2;
  TMetadataModel metadata2;
  TProtocolStore rows2;
  ReadProtocol(second, 16, ride2, metadata2, rows2);
  for (int fa = 1; fa <= ride.FACount; ++fa)
    if (rows2.GetProtocolRowCount(fa) != rows.GetProtocolRowCount(fa)) std::abort();
  return 0;
}
