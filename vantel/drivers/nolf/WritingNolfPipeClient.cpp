/*
 * Builds the requests to the helper service and writes each as one message. Requests without a
 * body are just the four kind bytes; those with a body go out as a full zeroed envelope, whatever
 * part of it is used.
 */
#include "vantel/drivers/nolf/WritingNolfPipeClient.h"

#include <cstring>

#include "vantel/drivers/nolf/NolfPipeMessage.h"

namespace zent::drivers::nolf {

namespace {

struct Envelope {
  uint8_t bytes[pipemessage::envelopeSize] = {};
  explicit Envelope(uint32_t kind) { putLe32(bytes, kind); }
};

} // namespace

bool WritingNolfPipeClient::writeKind(uint32_t kind) {
  uint8_t message[pipemessage::kindSize];
  putLe32(message, kind);
  return writeData(message, sizeof message);
}

bool WritingNolfPipeClient::forwardOutboundFrameToServer(const NolfFrame& record) {
  Envelope envelope(pipemessage::outboundFrame);
  std::memcpy(envelope.bytes + pipemessage::recordOffset, &record, sizeof record);
  // Sends all 2061 bytes although the record ends at 1420; the rest stays zero.
  return writeData(envelope.bytes, sizeof envelope.bytes, frameSendTimeoutMs);
}

bool WritingNolfPipeClient::requestAdapterList() { return writeKind(pipemessage::adapterListRequest); }

bool WritingNolfPipeClient::requestAdapterSelection(const std::u16string& adapterName) {
  // The limit is 2057 / 2 - 1 = 1027 characters: 2054 bytes, plus two zero bytes left from the
  // envelope as the terminator.
  if (adapterName.size() > static_cast<size_t>(pipemessage::maxAdapterNameLength)) return false;
  Envelope envelope(pipemessage::adapterSelection);
  uint8_t* at = envelope.bytes + pipemessage::kindSize;
  for (char16_t c : adapterName) {
    putLe16(at, c);
    at += 2;
  }
  return writeData(envelope.bytes, sizeof envelope.bytes);
}

bool WritingNolfPipeClient::requestAdapterMac() { return writeKind(pipemessage::adapterMacRequest); }

} // namespace zent::drivers::nolf
