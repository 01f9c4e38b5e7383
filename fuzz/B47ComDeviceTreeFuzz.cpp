// Both B47 COM device-tree builders over configurations with valid version bytes, as a
// device-information query passes them on. The first byte chooses the record (the remaining bytes
// as the whole record, or the two-FA fixture with the bytes as edits of two offset bytes and a
// value each) and the builder; the gateway builder takes its FA addresses, application codes and
// sensor infos from the record's tail. No exception leaves a builder; the tree stays within its
// tables and every function-area slot it took is given back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pendlor/comm/UnitTavoB47ComDev.h"
#include "fuzz/PendlorFuzzSupport.h"
#include "fuzz/B47ConfigFuzzInput.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"

using namespace pendlor::analyzer;
using namespace pendlor::comm;

namespace {

using zent::fuzz::Check;
using zent::fuzz::SilentBoxes;

TB47Config RecordFrom(const uint8_t* data, size_t size) {
  TB47Config c = zent::fuzz::B47ConfigFrom(data, size);
  auto* bytes = reinterpret_cast<uint8_t*>(&c);
  // The query uses a configuration only after these passed.
  bytes[0] = 1;
  bytes[1] = 2;
  bytes[148] = 1;
  bytes[149] = static_cast<uint8_t>(3 + bytes[149] % 5);
  return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static SilentBoxes boxes;
  pendlor::foundation::SetMessageBoxes(&boxes);
  static const bool listMade = (TavoCycleTabList = b47fixture::SmallList(), true);
  (void)listMade;

  const TB47Config config = RecordFrom(data, size);
  const uint8_t* tail = data + size - std::min<size_t>(size, 64);
  auto tailByte = [&](size_t i) -> uint8_t { return size >= 64 ? tail[i % 64] : static_cast<uint8_t>(i); };

  TTavoSenPhysDataList phys{};
  TB47FlashESectBoolAr sectFlags{};
  const uint8_t sectCnt = tailByte(0) % 12;
  for (size_t i = 0; i < sectFlags.size(); ++i) sectFlags[i] = (tailByte(1 + i) & 1) != 0;
  const uint8_t runlevel = tailByte(13) % 8;
  const uint32_t flags = static_cast<uint32_t>(tailByte(14)) << 8 | tailByte(15);

  int32_t errorNo = -1;
  uint32_t deviceCount = 0;
  TB47ComDeviceTree tree;
  if ((data[0] & 2) == 0) {
    BuildB47ComDeviceTree(1, 0, 0, errorNo, deviceCount, tree, nullptr, phys, sectFlags, sectCnt, config, runlevel, flags);
  } else {
    TB47FAApplCodes applCodes{};
    TB47FAAddrs faAddrs{};
    TTavoSenInfoList senInfos{};
    for (size_t i = 0; i < faAddrs.size(); ++i) {
      faAddrs[i] = tailByte(16 + i);
      applCodes[i] = tailByte(32 + i);
    }
    for (size_t i = 0; i < senInfos.size(); ++i) std::memset(&senInfos[i], tailByte(48 + i), sizeof senInfos[i]);
    BuildB47ComGatewayDeviceTree(1, 0, 0, errorNo, deviceCount, tree, nullptr, phys, sectFlags, sectCnt, config, runlevel, flags,
                                 applCodes, faAddrs, tailByte(62), senInfos, tailByte(63));
  }
  Check(errorNo == 0 || errorNo == ErrB47CreatingDevice || errorNo == ErrB47InitAnalyzer || errorNo == ErrB47FATableFull);
  Check(tree.FAs.size() <= 16);
  Check(tree.Sens.size() <= 16);
  if (tree.Ana) (void)tree.Ana->AssignFAAnaData();
  for (auto& entry : GlobalTavoFAList) entry = nullptr;
  pendlor::foundation::SetMessageBoxes(nullptr);
  return 0;
}
