/*
 * Drives a serial device through one non-blocking descriptor, which open sets and close resets to
 * -1. The port must be open before configure and the transfer calls, which otherwise throw EBADF.
 * Reads and writes retry when a signal interrupts them and turn "not now" into 0, so a caller sees
 * either a byte count or an exception. Speeds go through termios2, which holds the rate as a plain
 * number.
 */
#include "platform/serial/SerialPort.h"

// termios2 lives in the kernel's headers, which clash with <termios.h>: this file uses only
// the ioctl interface.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

#include "platform/serial/PortName.h"

namespace zent::platform::serial {

namespace {

[[noreturn]] void fail(int error, const std::string& what) { throw std::system_error(error, std::generic_category(), what); }

void check(int result, const char* what) {
  if (result < 0) fail(errno, what);
}

} // namespace

SerialPort::~SerialPort() { close(); }

void SerialPort::open(const std::string& portName) {
  // The former device is released first, so a failed open leaves the port closed, not on the old
  // device.
  close();
  const std::string path = devicePathOf(portName);
  // O_NONBLOCK also keeps the open itself from waiting for a carrier; O_NOCTTY keeps the device
  // from becoming the process's controlling terminal.
  const int opened = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) fail(errno, "open " + path);
  // Another program (or port object) that opens the device later gets EBUSY.
  if (::ioctl(opened, TIOCEXCL) < 0) {
    // Saved because the close below may overwrite errno.
    const int error = errno;
    ::close(opened);
    fail(error, "TIOCEXCL " + path);
  }
  // Stored only once both steps have succeeded, so isOpen is never true for a port without
  // exclusive use.
  fd = opened;
}

// Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted before closing;
// it could otherwise outlast the port while another descriptor keeps the device open.
void SerialPort::close() {
  if (fd < 0) return;
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
  fd = -1;
}

void SerialPort::configure(const PortSettings& settings) {
  if (fd < 0) fail(EBADF, "configure");
  if (settings.baudRate < 1) fail(EINVAL, "baud rate");
  // Starts from the current settings, so that flags not named below keep their values.
  termios2 t{};
  check(::ioctl(fd, TCGETS2, &t), "TCGETS2");
  // Raw bytes: no echo, no line editing, no translation; reads return what is there.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // Every field that is set below is cleared first, or bits of an earlier call would mix with the
  // new ones: CS8 left in place would hide a CS7.
  t.c_cflag &= ~(CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // BOTHER makes the kernel take the rate from c_ospeed. CLOCAL ignores the modem status lines,
  // and CREAD turns the receiver on.
  t.c_cflag |= BOTHER | CLOCAL | CREAD;
  t.c_cflag &= ~(CBAUD << IBSHIFT); // the input speed follows the output speed
  t.c_ispeed = t.c_ospeed = static_cast<speed_t>(settings.baudRate);
  switch (settings.dataBits) {
  case 5: t.c_cflag |= CS5; break;
  case 6: t.c_cflag |= CS6; break;
  case 7: t.c_cflag |= CS7; break;
  // A value outside 5 to 8 is not refused but becomes 8.
  default: t.c_cflag |= CS8; break;
  }
  switch (settings.parity) {
  case Parity::None: break;
  case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
  case Parity::Even: t.c_cflag |= PARENB; break;
  // CMSPAR makes the parity bit constant, and PARODD then chooses its value: set for mark, clear
  // for space.
  case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
  case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (settings.stopBits >= 2) t.c_cflag |= CSTOPB;
  if (settings.softwareFlow) t.c_iflag |= IXON | IXOFF;
  // Takes effect at once, neither waiting for queued output nor discarding input.
  check(::ioctl(fd, TCSETS2, &t), "TCSETS2");
}

size_t SerialPort::read(uint8_t* buffer, size_t size) {
  if (fd < 0) fail(EBADF, "read");
  // A zero-size read would give 0 even with data waiting, and would be mistaken for an empty queue
  // below.
  if (size == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) return static_cast<size_t>(n);
    // Without data a tty read gives 0 (or EAGAIN); only a hang-up says so in poll as well.
    if (n == 0) {
      pollfd p{fd, POLLIN, 0};
      // Reached only when the read gave no bytes, so what arrived before the hang-up is handed out
      // first.
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) fail(EIO, "read: hang-up");
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    fail(errno, "read");
  }
}

size_t SerialPort::write(const uint8_t* bytes, size_t size) {
  if (fd < 0) fail(EBADF, "write");
  if (size == 0) return 0;
  for (;;) {
    const ssize_t n = ::write(fd, bytes, size);
    // May be less than size; the caller has to offer the rest again.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    fail(errno, "write");
  }
}

size_t SerialPort::bytesWaiting() const {
  if (fd < 0) fail(EBADF, "FIONREAD");
  int count = 0;
  check(::ioctl(fd, FIONREAD, &count), "FIONREAD");
  return count > 0 ? static_cast<size_t>(count) : 0;
}

void SerialPort::setModemLine(int line, bool on) {
  if (fd < 0) fail(EBADF, "modem line");
  // These requests set or clear just the bits in line, so switching RTS leaves DTR alone. ENOTTY
  // means that the device has no such lines.
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) < 0 && errno != ENOTTY) fail(errno, "modem line");
}

void SerialPort::setRts(bool on) { setModemLine(TIOCM_RTS, on); }
void SerialPort::setDtr(bool on) { setModemLine(TIOCM_DTR, on); }

void SerialPort::setBreak(bool on) {
  if (fd < 0) fail(EBADF, "break");
  // The break condition lasts until a call with false ends it.
  if (::ioctl(fd, on ? TIOCSBRK : TIOCCBRK) < 0 && errno != ENOTTY) fail(errno, "break");
}

void SerialPort::purge(bool input, bool output) {
  if (fd < 0) fail(EBADF, "purge");
  // Without this return the choice below would end at TCOFLUSH and drop output.
  if (!input && !output) return;
  // What tcflush does, through the ioctl that <termios.h> would wrap.
  const unsigned long queues = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  check(::ioctl(fd, TCFLSH, queues), "TCFLSH");
}

bool SerialPort::lineCounters(LineCounters& counters) const {
  serial_icounter_struct icount{};
  // A closed port gives false here instead of an exception, and counters stays untouched.
  if (fd < 0 || ::ioctl(fd, TIOCGICOUNT, &icount) < 0) return false;
  // The kernel keeps running totals, so new events show as the difference between two calls.
  counters.breaks = static_cast<uint32_t>(icount.brk);
  counters.frameErrors = static_cast<uint32_t>(icount.frame);
  counters.parityErrors = static_cast<uint32_t>(icount.parity);
  counters.overruns = static_cast<uint32_t>(icount.overrun);
  counters.bufferOverruns = static_cast<uint32_t>(icount.buf_overrun);
  return true;
}

// Defined here because it needs termios2. c_ospeed holds the number itself, for standard and
// custom rates alike.
int lineSpeedOf(int descriptor) {
  termios2 t{};
  if (::ioctl(descriptor, TCGETS2, &t) < 0) return 0;
  return static_cast<int>(t.c_ospeed);
}

} // namespace zent::platform::serial
