#pragma once

#include <mutex>
#include <string>

#include "platform/pipes/PipeSocket.h"

namespace zent::drivers::nolf {

// One end of a named pipe: its full name "\\HOST\pipe\NAME", its handle and its direction.
// Reports every failure as false and never throws.
class PipeEndpoint {
public:
  PipeEndpoint(const std::string& name, bool reading);
  PipeEndpoint(const std::string& host, const std::string& name, bool reading);
  PipeEndpoint(const PipeEndpoint&) = delete;
  PipeEndpoint& operator=(const PipeEndpoint&) = delete;

  static std::u16string makeFullRemotePipeName(const std::string& host, const std::string& name);
  static std::u16string makeFullLocalPipeName(const std::string& name);

  // One blocking read of at most size bytes, which is one message of the pipe; false for an
  // endpoint that writes, a closed one, a fault, or when the server has gone. The message's
  // length goes to length when it is given.
  bool readData(void* buffer, int size, int* length = nullptr);
  // Writes size bytes as one message; false for an endpoint that reads or a closed one. With a
  // timeoutMs of 0 or more it also fails when the server takes no message within that time.
  bool writeData(const void* buffer, int size, int timeoutMs = -1);
  bool closePipe();
  // Wakes a readData that blocks on another thread; it then fails. The handle stays open
  // until closePipe.
  void interrupt();
  virtual bool openPipe() = 0;

  const std::u16string& getPipeName() const { return pipeName; }
  bool isOpen() const { return handle.isOpen(); }
  bool isReading() const { return reading; }

  static const std::u16string pipePrefixBegin;
  static const std::u16string pipePrefixEnd;

protected:
  // Owners hold the concrete clients; an open handle is closed with its endpoint.
  ~PipeEndpoint() = default;
  // Takes an opened connection as the handle.
  void adopt(platform::pipes::PipeSocket socket);

  std::u16string pipeName;
  platform::pipes::PipeSocket handle;
  bool reading;

private:
  // Orders closePipe against interrupt from another thread, so that a descriptor is never
  // shut down after it was closed (and perhaps reused).
  std::mutex handleMutex;
};

} // namespace zent::drivers::nolf
