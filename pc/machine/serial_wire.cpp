#include "pc/machine/serial_wire.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pc {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

short PollNow(int fd, short events) {
  pollfd entry{fd, events, 0};
  if (poll(&entry, 1, 0) <= 0) return 0;
  return entry.revents;
}

}  // namespace

SerialWire::SerialWire(int fd, WireKind kind) : fd_(fd), kind_(kind) {}

std::unique_ptr<SerialWire> SerialWire::ForTty(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    ThrowErrno("not a tty");
  }
  int lines = 0;
  const bool has_modem_lines = ioctl(fd, TIOCMGET, &lines) == 0;
  std::unique_ptr<SerialWire> wire(
      new SerialWire(fd, has_modem_lines ? WireKind::kModemTty : WireKind::kPty));
  wire->saved_termios_ = settings;
  wire->restore_termios_ = true;
  if (has_modem_lines) {
    wire->initial_dtr_ = wire->dtr_ = (lines & TIOCM_DTR) != 0;
    wire->initial_rts_ = wire->rts_ = (lines & TIOCM_RTS) != 0;
  }
  termios raw = settings;
  cfmakeraw(&raw);  // keeps the speed
  raw.c_cflag |= CLOCAL | CREAD;
  raw.c_cflag &= static_cast<tcflag_t>(~(HUPCL | CRTSCTS));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  MakeNonBlocking(fd);
  return wire;
}

std::unique_ptr<SerialWire> SerialWire::OpenTty(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowErrno(path.c_str());
  return ForTty(fd);
}

std::unique_ptr<SerialWire> SerialWire::ForSocket(int fd) {
  MakeNonBlocking(fd);
  return std::unique_ptr<SerialWire>(new SerialWire(fd, WireKind::kSocket));
}

SerialWire::~SerialWire() {
  if (restore_termios_) tcsetattr(fd_, TCSANOW, &saved_termios_);
  close(fd_);
}

bool SerialWire::PeerGone() {
  switch (kind_) {
    case WireKind::kModemTty:
      return false;
    case WireKind::kPty:
      return (PollNow(fd_, 0) & POLLHUP) != 0;
    case WireKind::kSocket:
      if (!socket_closed_ && (PollNow(fd_, POLLRDHUP) & (POLLHUP | POLLRDHUP | POLLERR)) != 0) {
        socket_closed_ = true;
      }
      return socket_closed_;
  }
  return true;
}

ModemInputs SerialWire::ReadModemInputs() {
  if (kind_ == WireKind::kModemTty) {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return {};
    return {(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_RI) != 0,
            (lines & TIOCM_CD) != 0};
  }
  const bool open = !PeerGone();
  return {true, open, false, open};
}

WireIo SerialWire::ReadByte(std::uint8_t& byte) {
  const ssize_t got = read(fd_, &byte, 1);
  if (got == 1) return WireIo::kDone;
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return WireIo::kWouldBlock;
  }
  if (kind_ == WireKind::kSocket) socket_closed_ = true;
  return WireIo::kClosed;
}

WireIo SerialWire::WriteByte(std::uint8_t byte) {
  const ssize_t put = kind_ == WireKind::kSocket ? send(fd_, &byte, 1, MSG_NOSIGNAL)
                                                : write(fd_, &byte, 1);
  if (put == 1) return WireIo::kDone;
  if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return WireIo::kWouldBlock;
  }
  if (kind_ == WireKind::kSocket) socket_closed_ = true;
  return WireIo::kClosed;
}

void SerialWire::DiscardInput() {
  if (kind_ != WireKind::kSocket) {
    tcflush(fd_, TCIFLUSH);
    return;
  }
  std::uint8_t sink[256];
  while (recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

void SerialWire::SetModemOutputs(bool dtr, bool rts) {
  if (dtr == dtr_ && rts == rts_) return;
  if (kind_ == WireKind::kModemTty) {
    int set = 0;
    int clear = 0;
    (dtr ? set : clear) |= TIOCM_DTR;
    (rts ? set : clear) |= TIOCM_RTS;
    if (set != 0) ioctl(fd_, TIOCMBIS, &set);
    if (clear != 0) ioctl(fd_, TIOCMBIC, &clear);
  }
  dtr_ = dtr;
  rts_ = rts;
  std::lock_guard lock(history_mutex_);
  history_.push_back({dtr, rts, std::chrono::steady_clock::now()});
}

std::vector<ModemControlEvent> SerialWire::ModemControlHistory() const {
  std::lock_guard lock(history_mutex_);
  return history_;
}

}  // namespace pc
