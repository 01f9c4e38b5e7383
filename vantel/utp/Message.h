#pragma once

#include <cstdint>
#include <ostream>

#include "vantel/runtime/Export.h"
#include "vantel/utp/DynamicBuffer.h"

// A buffer with the identity hooks of a message and a link to the next part of a
// multi-part reply. A message owns its next message, and so the whole chain behind it.
class VANTEL_API Message : public DynamicBuffer {
public:
  explicit Message(int16_t size);
  ~Message() override;

  // A message linked before is not deleted.
  void linkTo(Message* next) { nextMessage = next; }
  Message* getNextMessage() const { return nextMessage; }
  bool hasNextMessage() const { return nextMessage != nullptr; }

  virtual uint32_t getTypeHash() const { return 0; }
  virtual const char* getMessageClassName() const { return "Message"; }
  virtual int getVariant() const { return 0; }

private:
  Message* nextMessage = nullptr;
};

VANTEL_API std::ostream& operator<<(std::ostream& stream, Message* message);
