// Read records as the adapter library fills them, with their event codes, through a receive
// ring into CAN-TAVO frames, their data and their log text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pendlor/comm/UnitTavoCAN.h"
#include "pendlor/comm/UnitTavoCANClRing.h"

using namespace pendlor::comm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  constexpr size_t item = sizeof(SoftingReadRecord) + sizeof(int32_t);
  static std::vector<TCANFrame> storage(8);
  TCanManualResetEvent event;
  TCANBuffer ring(storage.data(), 7, &event);
  for (size_t offset = 0; offset + item <= size; offset += item) {
    SoftingReadRecord record;
    int32_t code;
    std::memcpy(&record, bytes + offset, sizeof record);
    std::memcpy(&code, bytes + offset + sizeof record, sizeof code);
    if (ring.BufferFits()) ring.SetBuffer(CanFrameFromReadRecord(record, code));
    // Every other record is taken out at once, so the ring fills and wraps.
    if ((offset / item) % 2 == 1 || !ring.BufferFits()) {
      TCANFrame raw;
      ring.GetBuffer(raw);
      TCanTavoFrame frame;
      frame.SetCANFrame(raw);
      uint8_t dataLen = 0;
      TCANData data{};
      const bool copied = frame.GetData(dataLen, data);
      if (copied != (raw.DataLen <= 8)) std::abort();
      const std::u16string text = frame.TavoCanMsgStr();
      const size_t shown = raw.DataLen < 8 ? raw.DataLen : 8;
      if (text.size() != 12 + (shown > 0 ? shown * 3 - 1 : 0) + 1) std::abort();
      frame.SetMsgType(frame.MsgType());
      frame.SetRecClass(frame.RecClass());
      frame.SetDevAddr(frame.DevAddr());
      if (frame.CANFrame().Identifier != (raw.Identifier & 0x1FFFFFFFu)) std::abort();
      (void)CanAddrToDevNoStr(frame.DevAddr());
      (void)CanAddrToStr(frame.DevAddr());
    }
    if (ring.GetBufferCount() > ring.Capacity() || ring.GetBufferStatus() > 100) std::abort();
  }
  return 0;
}
