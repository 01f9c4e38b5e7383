// Every answer reader with every version over payloads of 0..190 bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pendlor/comm/UnitTavoProtRead.h"

using namespace pendlor::comm;
using namespace pendlor::analyzer;

// The first input byte becomes the version and the rest one payload string, which each reader gets
// in turn whatever the readers before it made of it. No result is compared, so a run fails only by
// a crash, an uncaught exception or a sanitizer report. The scratch variables are shared and not
// reset between calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t ver = data[0];
  // A one-byte input gives an empty payload; one of 300 bytes leaves 299, of which the first 190
  // are used.
  const std::string p(reinterpret_cast<const char*>(data + 1), std::min<size_t>(size - 1, 190));
  uint8_t b1 = 0, b2 = 0, b3 = 0;
  uint16_t w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0;
  uint32_t l = 0;
  char c = 0;
  bool flag = false;
  std::string text;
  TTavoPayload err;
  ReadErrorMsgPayload(ver, p, b1, err, b2, c);
  TB47ProductName name;
  TB47FAApplCodes codes{};
  TB47FAAddrs addrs{};
  TB47DevNo devNo;
  ReadB47DevInfoPayload(ver, p, name, codes, addrs, b1, l, devNo, flag);
  TB47FlashESectBoolAr sects{};
  ReadFlashESectValidFlagsPayload(p, b1, sects);
  TTavoSenShortProdName prod;
  TTavoSenInfo info{};
  TTavoSenFirmwName firmw;
  TTavoSenDevNoStr senDevNo;
  ReadSenPhysDataPayload(p, b1, prod, info, firmw, senDevNo);
  TB47SenStatuses senStatuses{};
  ReadB47StatusPayload(p, w1, w2, senStatuses, b1, w3, w4, w5);
  ReadVersionPayload(ver, p, text);
  // Takes no version, so it runs on every payload, whatever the first byte is.
  ReadVersionPayload60(p, text);
  ReadOpFlagsPayload(p, l);
  ReadMemoryPayload(ver, p, b1, text, l);
  TB47CountDataStatuses countStatuses{};
  TB47DoorStatuses doors{}, oldDoors{};
  // addrs still holds what the device info call left in it.
  ReadDoorAndCountRecords(ver, p, b1, countStatuses, doors, addrs);
  ReadDoorStatusSetAnswer(p, b1, addrs, doors, oldDoors);
  TB47HCCountValueFAArr counts{};
  TB47FAStatuses faStatuses{};
  ReadCountRecords(ver, p, b1, counts, faStatuses, addrs);
  TB47HCCountValueHCFAArr hc{};
  ReadHCCountResults(ver, p, b1, flag, hc, faStatuses, addrs, b2);
  ReadCycleDataPayload(p, b1, b2, text, b3);
  pendlor::foundation::TDateTime date;
  ReadClockPayload(p, date, l, w1);
  std::vector<TB47LoggerRecord> records;
  TB47LoggerRecordCntList cntList;
  ReadLoggerPayload(p, c, w1, flag, records, cntList);
  ReadEmbCanTavoFramePayload(p, text);
  TCANData canData{};
  // Splits the raw payload, not the text handed to the call before, so it is exercised even where
  // that call extracts nothing.
  SplitEmbCanTavoFrame(p, l, b1, canData);
  return 0;
}
