// The unique addresses of CAN sensor lists: random addresses, physical addresses and new
// addresses, each of the three rules, and the change-list text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "pendlor/comm/UnitTavoCAN.h"

using namespace pendlor::comm;

namespace {
uint32_t take24(const uint8_t* p) { return p[0] | (p[1] << 8) | ((p[2] & 0x07u) << 16); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return 0;
  const auto rule = static_cast<TLogicalSenAddrAdaptType>(bytes[0] % 4);
  std::vector<std::unique_ptr<TTavoSenB47AssignObject>> objects;
  TTavoSenB47CanDevNoList list;
  for (size_t offset = 1; offset + 7 <= size && objects.size() < 300; offset += 7) {
    const uint8_t* p = bytes + offset;
    if (p[6] == 0xFF) {
      list.AddObject(u"nil", nullptr);
      continue;
    }
    auto o = std::make_unique<TTavoSenB47AssignObject>();
    // A small address most of the time, so that logical addresses collide.
    o->SetAddr(p[6] & 1 ? p[0] % 40 : take24(p));
    o->SetPhysAddr(take24(p + 3));
    o->SetNewAddr(p[1]);
    list.AddObject(u"S", o.get());
    objects.push_back(std::move(o));
  }
  list.DetermineUniqueCanSenAddrs(rule);
  std::set<uint32_t> logicalNew;
  for (int i = 0; i < list.Count(); ++i) {
    const TTavoSenB47AssignObject* o = list.Objects(i);
    if (o == nullptr) continue;
    switch (rule) {
    case lsaatAllLogical:
      if (o->NewAddr() != static_cast<uint32_t>(i + 1)) std::abort();
      break;
    case lsaatAllPhysical:
      if (o->NewAddr() != 0) std::abort();
      break;
    default:
      if (!o->HasLogicalAddr()) {
        if (o->NewAddr() != o->Addr()) std::abort();
      } else if (o->NewAddr() != 0) {
        // Logically addressed sensors end on distinct logical addresses, or on 0 when none is free.
        if (!IsValidLogCanSenAddr(o->NewAddr()) || !logicalNew.insert(o->NewAddr()).second) std::abort();
      }
    }
  }
  (void)list.GetLowestAvailLogCanSenAddr();
  (void)list.TavoSenB47CanAddrChangeListStr();
  return 0;
}
