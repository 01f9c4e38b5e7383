#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/softing/BusFrame.h"

namespace zent::platform::softing {

// One node on a virtual CAN bus that the processes of one user share on this machine. A bus
// is named, so that every test can have its own; a frame sent by one node reaches every other
// node of the same bus, and a node running at another bit rate than the sender gets an error
// in its place. There is no bus process: every node is a local socket in the bus's private
// directory, and a sender writes to each of them.
class VirtualCanNode {
public:
  // The setting that names the bus (default "default") and the one that moves the private
  // directory that holds the buses (default $XDG_RUNTIME_DIR/zent-can, else /tmp/zent-can-UID).
  static constexpr const char* busVariable = "ZENT_CAN_BUS";
  static constexpr const char* directoryVariable = "ZENT_CAN_BUS_DIR";

  struct Received {
    bool bitRateError = false;  // the frame was sent at another bit rate; its content is void
    BusFrame frame;
  };

  static std::string busNameFromEnvironment();

  // Joins the bus; throws std::runtime_error when the name is not a plain file name or the
  // directory cannot be made safely (not ours, or open to others).
  VirtualCanNode(const std::string& busName, uint32_t bitRate);
  VirtualCanNode(const VirtualCanNode&) = delete;
  VirtualCanNode& operator=(const VirtualCanNode&) = delete;
  ~VirtualCanNode();

  uint32_t getBitRate() const;
  const std::string& getBusName() const;

  // Sends to every other node, stamped with this node's bit rate; returns how many nodes took
  // the frame. A node whose queue stays full for two seconds misses it, as a stalled receiver
  // on a real bus does; a reader that a loaded machine holds up for less misses nothing.
  int send(const BusFrame& frame);

  // The next frame within timeoutMs, or nothing on a time-out or after wake().
  std::optional<Received> receive(int timeoutMs);
  // Ends a receive that is waiting now, or the next one.
  void wake();
  // For a caller that waits on several things at once: readable when a frame may be there,
  // which receive(0) then takes.
  int descriptor() const;

private:
  struct Backend;
  std::unique_ptr<Backend> backend;
};

} // namespace zent::platform::softing
