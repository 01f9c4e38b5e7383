#pragma once

#include <memory>

#include "pendlor/comm/UnitTavoCANCl.h"
#include "pendlor/comm/UnitTavoCANClReceiver.h"

// What the program's dispatcher does with an open collection: the dispatch ring's frames that
// pass the receiver's filters go into its list and count.
inline void collectIntoReceiver() {
  using namespace pendlor::comm;
  TCANBuffer* ring = CanDispatchRing();
  while (ring != nullptr && !ring->IsEmpty()) {
    TCANFrame raw;
    ring->GetBuffer(raw);
    auto frame = std::make_unique<TCanTavoFrame>();
    frame->SetCANFrame(raw);
    if (CanTavoReceiver && CanTavoReceiver->CollectionAccepts(*frame)) {
      CanTavoReceiver->AddCollectedCanFrame(std::move(frame));
      CanTavoReceiver->CountReceivedCanFrame();
    }
  }
}
