/*
 * Constructs a message's buffer, deletes the chain linked behind it and prints it as class name,
 * space and debug text.
 */
#include "vantel/utp/Message.h"

Message::Message(int16_t size) : DynamicBuffer(static_cast<uint16_t>(size), nullptr) {}

Message::~Message() {
  // Deleting iteratively keeps long chains from deepening the stack.
  Message* next = nextMessage;
  nextMessage = nullptr;
  while (next != nullptr) {
    Message* after = next->nextMessage;
    // Unlinked first, so that the destructor run by delete finds no chain and does not recurse.
    next->nextMessage = nullptr;
    delete next;
    next = after;
  }
}

std::ostream& operator<<(std::ostream& stream, Message* message) {
  const char* name = message->getMessageClassName();
  if (name == nullptr) {
    // Matches what the standard inserter does for a null character pointer.
    stream.setstate(std::ios::badbit);
  } else {
    stream << name;
  }
  stream << ' ';
  message->printDebugInfo(stream);
  stream.flush();
  return stream;
}
