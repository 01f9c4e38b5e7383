#pragma once

#include <string>

#include "vantel/drivers/nolf/PipeEndpoint.h"

namespace zent::drivers::nolf {

// A client of a pipe that its server has made: opening waits while the pipe is busy.
class PipeClient : public PipeEndpoint {
public:
  static constexpr int openAttempts = 5;
  static constexpr int busyWaitMs = 5000;

  PipeClient(const std::string& name, bool reading) : PipeEndpoint(name, reading) {}
  PipeClient(const std::string& host, const std::string& name, bool reading) : PipeEndpoint(host, name, reading) {}

  // At most five attempts; a pipe that is missing (or on another host) fails at once, a busy
  // one is waited for up to 5000 ms before the next attempt.
  bool openPipe() override;

protected:
  ~PipeClient() = default;
};

class ReadingPipeClient : public PipeClient {
public:
  explicit ReadingPipeClient(const std::string& name) : PipeClient(name, true) {}
  ReadingPipeClient(const std::string& host, const std::string& name) : PipeClient(host, name, true) {}

protected:
  ~ReadingPipeClient() = default;
};

class WritingPipeClient : public PipeClient {
public:
  explicit WritingPipeClient(const std::string& name) : PipeClient(name, false) {}
  WritingPipeClient(const std::string& host, const std::string& name) : PipeClient(host, name, false) {}

protected:
  ~WritingPipeClient() = default;
};

} // namespace zent::drivers::nolf
