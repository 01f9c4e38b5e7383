/*
 * Implements what both pipe directions share: building the full name, moving single messages and
 * replacing, closing or waking the handle. The mutex covers changes to the handle but not reads
 * and writes, so interrupt can reach the socket while readData blocks on it.
 */
#include "vantel/drivers/nolf/PipeEndpoint.h"

namespace zent::drivers::nolf {

const std::u16string PipeEndpoint::pipePrefixBegin = u"\\\\";
const std::u16string PipeEndpoint::pipePrefixEnd = u"\\pipe\\";

PipeEndpoint::PipeEndpoint(const std::string& name, bool reading)
    : pipeName(makeFullLocalPipeName(name)), reading(reading) {}

PipeEndpoint::PipeEndpoint(const std::string& host, const std::string& name, bool reading)
    : pipeName(makeFullRemotePipeName(host, name)), reading(reading) {}

std::u16string PipeEndpoint::makeFullRemotePipeName(const std::string& host, const std::string& name) {
  std::u16string full = pipePrefixBegin;
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended. Host "." and
  // name "nolf_inbound" give \\.\pipe\nolf_inbound.
  for (unsigned char c : host) full.push_back(c);
  full += pipePrefixEnd;
  for (unsigned char c : name) full.push_back(c);
  return full;
}

std::u16string PipeEndpoint::makeFullLocalPipeName(const std::string& name) {
  return makeFullRemotePipeName(".", name);
}

bool PipeEndpoint::readData(void* buffer, int size, int* length) {
  // A negative size must be refused here, because the cast to size_t would turn it into a huge
  // one.
  if (!reading || !handle.isOpen() || size < 0) return false;
  const ssize_t got = handle.receive(buffer, static_cast<size_t>(size));
  if (got <= 0) return false;
  if (length) *length = static_cast<int>(got);
  return true;
}

bool PipeEndpoint::writeData(const void* buffer, int size, int timeoutMs) {
  if (reading || !handle.isOpen() || size < 0) return false;
  // Zero is a real time limit; only a negative value selects the send without one.
  if (timeoutMs >= 0) return handle.sendWithin(buffer, static_cast<size_t>(size), timeoutMs);
  return handle.send(buffer, static_cast<size_t>(size));
}

bool PipeEndpoint::closePipe() {
  std::lock_guard<std::mutex> guard(handleMutex);
  handle.close();
  return true;
}

void PipeEndpoint::adopt(platform::pipes::PipeSocket socket) {
  std::lock_guard<std::mutex> guard(handleMutex);
  handle = std::move(socket);
}

void PipeEndpoint::interrupt() {
  std::lock_guard<std::mutex> guard(handleMutex);
  handle.shutdown();
}

} // namespace zent::drivers::nolf
