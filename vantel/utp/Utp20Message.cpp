/*
 * Builds a message from separate header fields and payload bytes, or from another message whose
 * codes must match, and prints it for diagnosis. Both constructors build the base with the fixed
 * capacity and then write the payload into it.
 */
#include "vantel/utp/Utp20Message.h"

#include <cstring>

#include "vantel/runtime/Exception.h"

namespace {

// A mismatch throws while the base is built; the base is then destroyed again.
const Utp20Message* requireCodes(const Utp20Message* source, uint8_t type, uint8_t version, uint8_t command) {
  if (source->getType() != type || source->getVersion() != version || source->getCommand() != command) {
    throw zent::exceptions::Exception(0, "Type mismatch in UtpMessage template constructor");
  }
  return source;
}

} // namespace

// level, receivedViaCan and fromOrToGateway keep their in-class defaults here, such as level 2.
Utp20Message::Utp20Message(uint8_t receiver, uint8_t sender, uint8_t type, uint8_t version, uint8_t command,
                           uint16_t payloadLength, const char* payload)
    : Message(capacity), receiver(receiver), sender(sender), type(type), version(version), command(command) {
  setPosition(0);
  if (payloadLength != 0 && payload != nullptr) writeBlock(payload, payloadLength);
}

// requireCodes sits in the initialiser of receiver, the first member declared, so a mismatch
// throws before any other field is copied.
Utp20Message::Utp20Message(const Utp20Message* source, uint8_t type, uint8_t version, uint8_t command)
    : Message(capacity),
      receiver(requireCodes(source, type, version, command)->getReceiver()),
      sender(source->getSender()),
      type(source->getType()),
      version(source->getVersion()),
      command(source->getCommand()),
      level(source->getLevel()),
      receivedViaCan(source->isReceivedViaCan()),
      fromOrToGateway(source->isFromOrToGateway()) {
  setPosition(0);
  if (source->getPayloadLen() != 0) writeBlock(source->getPayload(), source->getPayloadLen());
}

Utp20Message::~Utp20Message() = default;

// destination must hold getPayloadLen() bytes; no terminator is added.
void Utp20Message::copyFullPayload(char* destination) const {
  std::memcpy(destination, getPayload(), getPayloadLen());
}

// Receiver 1, sender 2 and codes 'C', 0x60, 'g' print as "{ 1<-2 | C 6.0 g | " ahead of the
// buffer's text; the casts make addresses numbers and codes letters.
void Utp20Message::printDebugInfo(std::ostream& stream) {
  stream << "{ " << static_cast<int>(receiver) << "<-" << static_cast<int>(sender) << " | "
         << static_cast<char>(type) << " " << (version >> 4) << '.' << (version & 0x0F) << " "
         << static_cast<char>(command) << " | ";
  DynamicBuffer::printDebugInfo(stream);
  stream << " }";
}
