#pragma once

#include <cstdint>
#include <ostream>

#include "vantel/runtime/Export.h"
#include "vantel/utp/Message.h"

// One UTP message: the header fields of a frame and its payload, which is the buffer's content.
class VANTEL_API Utp20Message : public Message {
public:
  static constexpr uint16_t capacity = 1500;

  // A payloadLength above the capacity leaves the payload empty.
  Utp20Message(uint8_t receiver, uint8_t sender, uint8_t type, uint8_t version, uint8_t command,
               uint16_t payloadLength, const char* payload);
  // Copies header and payload of source; throws zent::exceptions::Exception when its codes
  // are not (type, version, command).
  Utp20Message(const Utp20Message* source, uint8_t type, uint8_t version, uint8_t command);
  ~Utp20Message() override;

  static uint32_t getTypeHash(uint8_t type, uint8_t version, uint8_t command) {
    return static_cast<uint32_t>(type) << 16 | static_cast<uint32_t>(version) << 8 | command;
  }

  uint8_t getReceiver() const { return receiver; }
  uint8_t getSender() const { return sender; }
  uint8_t getType() const { return type; }
  uint8_t getVersion() const { return version; }
  uint8_t getCommand() const { return command; }
  uint8_t getLevel() const { return level; }
  void setLevel(uint8_t value) { level = value; }
  bool isReceivedViaCan() const { return receivedViaCan; }
  void setReceivedViaCan(bool value) { receivedViaCan = value; }
  bool isFromOrToGateway() const { return fromOrToGateway; }
  void setFromOrToGateway(bool value) { fromOrToGateway = value; }

  uint16_t getPayloadLen() const { return getLength(); }
  char* getPayload() const { return getBuffer(); }
  void copyFullPayload(char* destination) const;

  void printDebugInfo(std::ostream& stream) override;
  uint32_t getTypeHash() const override { return getTypeHash(type, version, command); }
  const char* getMessageClassName() const override { return "Utp20Message"; }

private:
  uint8_t receiver;
  uint8_t sender;
  uint8_t type;
  uint8_t version;
  uint8_t command;
  uint8_t level = 2;
  bool receivedViaCan = false;
  bool fromOrToGateway = true;
};
