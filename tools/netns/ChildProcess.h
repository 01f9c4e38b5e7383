#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zent::netns {

// Both below start the program (argv array, no shell, a name without a slash looked up in PATH)
// tied to the thread that starts it: when that thread ends (a test killed at its time-out), the
// program is killed too. So start them from the thread that outlives them (a test's own).

// Runs a program and returns its exit status, or -1 when it could not run or was killed. Its
// output goes to ours.
int runProgram(const std::vector<std::string>& argv);

// A program that runs beside a test, with its standard output read line by line. Stopped
// (SIGTERM, then waited for) when the object goes.
class ChildProcess {
public:
  // With input, the program's standard input is a pipe that writeLine feeds; otherwise it
  // shares ours.
  explicit ChildProcess(const std::vector<std::string>& argv, bool withInput = false);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool isRunning() const { return pid > 0; }
  // The program's process id while it runs (for a signal or its /proc entries), else -1.
  pid_t processId() const { return pid; }
  // Waits at most ms milliseconds for an output line that contains text. False when the
  // program ends or the time runs out first; what it wrote is in output(). Only output from
  // offset from on counts.
  bool waitForLine(const std::string& text, int ms, size_t from = 0);
  const std::string& output() const { return seen; }
  // Reads what the program has written so far without waiting and forgets it, so that a long
  // run neither fills the pipe nor keeps its whole output; the bytes read.
  size_t discardOutput();
  // One line (LF added) to the program's standard input; false without input or when it is gone.
  bool writeLine(const std::string& line);
  // Waits at most ms milliseconds for the program to end by itself, reading its output the
  // while; true with its exit status (-1 when killed by a signal) when it ended in time.
  bool waitForExit(int ms, int& status);
  // Stops the program and returns its exit status (-1 when killed by a signal).
  int stop();
  // Sends the program a signal; false when it is gone.
  bool signal(int signalNumber);
  // The signal that ended the program (after waitForExit or stop), 0 when it ended by itself.
  int endSignal() const { return killedBy; }

private:
  // Waits at most ms milliseconds for output and appends one read of it to seen; 0 when
  // nothing came. At the end of the output the pipe is closed.
  size_t readAvailable(int ms);

  pid_t pid = -1;
  int out = -1;
  int in = -1;
  std::string seen;
  int killedBy = 0;
};

} // namespace zent::netns
