#pragma once

// The operating system's requests that the program end: SIGTERM (a service manager, `timeout`,
// `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal or the session going away).
// Where the original platform asks the main window to close, these arrive as signals; taken over
// here, the first one reaches the program as a call on a thread of this layer, so that the
// program closes in order, and any later one ends the program at once by that signal's default
// action, after a last quick call.

#include <functional>
#include <string>
#include <thread>

namespace zent::platform {

class TerminationRequests {
public:
  // Called on the layer's own thread with the signal's number. first: the first request; it
  // must return soon (hand the request to the thread that acts on it). again: before a later
  // request ends the program; it may write a file but must not wait for the program's other
  // threads, which go on running until the end.
  using Handler = std::function<void(int signalNumber)>;

  // Takes the three signals over from their default action. One object at a time; a second one
  // takes nothing over (installed() is false).
  TerminationRequests(Handler first, Handler again);
  // Gives the signals back to their default action and ends the thread; a request that is
  // being handled is waited for.
  ~TerminationRequests();
  TerminationRequests(const TerminationRequests&) = delete;
  TerminationRequests& operator=(const TerminationRequests&) = delete;

  bool installed() const { return fInstalled; }

  // "SIGTERM", "SIGINT", "SIGHUP"; "signal N" for any other number.
  static std::string signalName(int signalNumber);

private:
  void watch();

  Handler fFirst;
  Handler fAgain;
  bool fInstalled = false;
  int fReadFd = -1;
  std::thread fWatcher;
};

} // namespace zent::platform
