/*
 * Implements the three kinds of wire over one owned descriptor, with the two tty kinds sharing raw
 * mode and transfers. The factories choose the kind and hand the descriptor to it, and its
 * destructor closes it. Every transfer returns at once with bytes moved, nothing possible now, or
 * closed, so a port can call it with the machine's lock held.
 */
#include "pc/machine/serial_wire.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace pc {
namespace {

// errno must still be that of the failed call: nothing that may change it can come in between.
[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Looks without waiting. A hang-up or error is reported even when events is 0; a failed poll reads
// as nothing to report.
short PollNow(int fd, short events) {
  pollfd entry{fd, events, 0};
  if (poll(&entry, 1, 0) <= 0) return 0;
  return entry.revents;
}

// An interrupted call counts as "not now" too: the port simply tries again on a later round.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// What the three kinds share: the descriptor they own.
class FdWire : public SerialWire {
 public:
  explicit FdWire(int fd) : fd_(fd) {}
  ~FdWire() override { close(fd_); }
  int Fd() const override { return fd_; }

 protected:
  int fd_ = -1;
};

// A tty of either kind: raw while the kit has it, its settings put back.
class TtyWire : public FdWire {
 public:
  TtyWire(int fd, const termios& saved) : FdWire(fd), saved_(saved) {
    termios raw = saved;
    cfmakeraw(&raw);  // keeps the speed
    // CLOCAL keeps the tty usable without carrier, CREAD turns its receiver on.
    raw.c_cflag |= CLOCAL | CREAD;
    // With CRTSCTS on, the kernel would work RTS by itself, against what SetModemOutputs sets.
    raw.c_cflag &= static_cast<tcflag_t>(~(HUPCL | CRTSCTS));
    // With VMIN 0 an idle line could read as 0 bytes, which Read takes for closed; with 1 it gives
    // EAGAIN.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    MakeNonBlocking(fd);
  }
  // Runs before FdWire's destructor, so the descriptor is still open for the settings to be put
  // back.
  ~TtyWire() override { tcsetattr(fd_, TCSANOW, &saved_); }

  // The span must have room: a read into nothing returns 0 and would pass for a closed line. Write
  // likewise needs at least one byte.
  WireTransfer Read(std::span<std::uint8_t> into) override {
    const ssize_t got = read(fd_, into.data(), into.size());
    if (got > 0) return {WireIo::kDone, static_cast<std::size_t>(got)};
    if (got < 0 && WouldBlock()) return {};
    return {WireIo::kClosed, 0};
  }
  WireTransfer Write(std::span<const std::uint8_t> bytes) override {
    const ssize_t put = write(fd_, bytes.data(), bytes.size());
    if (put > 0) return {WireIo::kDone, static_cast<std::size_t>(put)};
    if (put < 0 && WouldBlock()) return {};
    return {WireIo::kClosed, 0};
  }
  void DiscardInput() override { tcflush(fd_, TCIFLUSH); }

 private:
  termios saved_{};
};

class ModemTtyWire final : public TtyWire {
 public:
  ModemTtyWire(int fd, const termios& saved, int lines)
      : TtyWire(fd, saved),
        initial_dtr_((lines & TIOCM_DTR) != 0),
        initial_rts_((lines & TIOCM_RTS) != 0),
        dtr_(initial_dtr_),
        rts_(initial_rts_) {}

  ModemInputs ReadModemInputs() override {
    int lines = 0;
    // A failed query gives the same inputs the port uses when it has no wire.
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return {};
    return {(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0, (lines & TIOCM_RI) != 0,
            (lines & TIOCM_CD) != 0};
  }
  bool PeerGone() override { return false; }
  bool InitialDtr() const override { return initial_dtr_; }
  bool InitialRts() const override { return initial_rts_; }
  void SetModemOutputs(bool dtr, bool rts) override {
    // Compared with the levels last set, at first those found at takeover, so an unchanged pair
    // costs no system call.
    if (dtr == dtr_ && rts == rts_) return;
    int set = 0;
    int clear = 0;
    (dtr ? set : clear) |= TIOCM_DTR;
    (rts ? set : clear) |= TIOCM_RTS;
    // These calls touch only the lines named in the mask. DTR high with RTS low puts DTR in set
    // and RTS in clear, so both calls are made.
    if (set != 0) ioctl(fd_, TIOCMBIS, &set);
    if (clear != 0) ioctl(fd_, TIOCMBIC, &clear);
    dtr_ = dtr;
    rts_ = rts;
  }

 private:
  bool initial_dtr_ = true;
  bool initial_rts_ = true;
  bool dtr_ = true;
  bool rts_ = true;
};

class PtyWire final : public TtyWire {
 public:
  using TtyWire::TtyWire;

  ModemInputs ReadModemInputs() override {
    const bool open = !PeerGone();
    return {true, open, false, open};
  }
  // The answer is not kept: when the other side opens the pty again, the next look finds it there.
  bool PeerGone() override { return (PollNow(fd_, 0) & POLLHUP) != 0; }
  void SetModemOutputs(bool, bool) override {}
};

class SocketWire final : public FdWire {
 public:
  explicit SocketWire(int fd) : FdWire(fd) { MakeNonBlocking(fd); }

  ModemInputs ReadModemInputs() override {
    const bool open = !PeerGone();
    return {true, open, false, open};
  }
  bool PeerGone() override {
    // A connection that has ended does not come back, so the answer is kept, whether it came from
    // here or from a failed transfer. POLLRDHUP also catches a far side that has only stopped
    // sending.
    if (!closed_ && (PollNow(fd_, POLLRDHUP) & (POLLHUP | POLLRDHUP | POLLERR)) != 0) {
      closed_ = true;
    }
    return closed_;
  }
  WireTransfer Read(std::span<std::uint8_t> into) override {
    const ssize_t got = recv(fd_, into.data(), into.size(), MSG_DONTWAIT);
    if (got > 0) return {WireIo::kDone, static_cast<std::size_t>(got)};
    if (got < 0 && WouldBlock()) return {};
    closed_ = true;
    return {WireIo::kClosed, 0};
  }
  WireTransfer Write(std::span<const std::uint8_t> bytes) override {
    // MSG_NOSIGNAL turns a write to an ended connection into an error return; otherwise SIGPIPE
    // could end the process.
    const ssize_t put = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) return {WireIo::kDone, static_cast<std::size_t>(put)};
    if (put < 0 && WouldBlock()) return {};
    closed_ = true;
    return {WireIo::kClosed, 0};
  }
  void DiscardInput() override {
    std::uint8_t sink[256];
    // Reads until nothing is left, the connection has ended or an error comes; MSG_DONTWAIT keeps
    // an empty socket from blocking.
    while (recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  void SetModemOutputs(bool, bool) override {}

 private:
  bool closed_ = false;
};

}  // namespace

// Owns fd from the call on, even when it throws: a descriptor that is no tty is closed here.
std::unique_ptr<SerialWire> SerialWire::ForTty(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    // close may change errno, and the exception must carry the reason tcgetattr gave.
    const int error = errno;
    close(fd);
    errno = error;
    ThrowErrno("not a tty");
  }
  int lines = 0;
  // The query itself tells the kinds apart: a pty has no modem lines and fails it.
  if (ioctl(fd, TIOCMGET, &lines) == 0) return std::make_unique<ModemTtyWire>(fd, settings, lines);
  return std::make_unique<PtyWire>(fd, settings);
}

std::unique_ptr<SerialWire> SerialWire::OpenTty(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for carrier, O_NOCTTY keeps the tty from becoming the
  // process's controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowErrno(path.c_str());
  return ForTty(fd);
}

std::unique_ptr<SerialWire> SerialWire::ForSocket(int fd) {
  return std::make_unique<SocketWire>(fd);
}

}  // namespace pc
