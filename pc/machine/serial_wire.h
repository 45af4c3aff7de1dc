// The far side of a UART: the wire to the modem or the caller.
//
// A wire is a host file descriptor the kit owns and closes:
//   - a tty driven with termios: a real serial port, whose DTR, RTS, CTS,
//     DSR, RI and carrier detect are the real modem lines, or a pty, which
//     has no modem lines: carrier and DSR then mean "the other side is open"
//     and CTS is always high;
//   - a connected socket: carrier and DSR are the connection, CTS is high.
// The tty is put in raw mode (8 bits, no echo, no translation, modem lines
// not tied to reading) without changing its speed, and its settings are
// restored when the wire is closed. HUPCL is cleared so that closing the
// wire never hangs the caller up behind the BBS's back.
//
// DTR and RTS changes are applied to a real serial port and recorded, with
// their time, for every kind of wire, so a test can see a DTR drop and how
// long it lasted.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <termios.h>

#include "pc/machine/modem_lines.h"

namespace pc {

enum class WireKind : std::uint8_t { kModemTty, kPty, kSocket };

struct ModemControlEvent {
  bool dtr = false;
  bool rts = false;
  std::chrono::steady_clock::time_point at{};
};

enum class WireIo : std::uint8_t { kDone, kWouldBlock, kClosed };

class SerialWire {
 public:
  // Takes a tty descriptor over (a serial port or either end of a pty).
  // Throws std::system_error when fd is not a tty.
  static std::unique_ptr<SerialWire> ForTty(int fd);
  // Opens a tty device by path (O_NOCTTY, non-blocking). Throws
  // std::system_error when it cannot be opened.
  static std::unique_ptr<SerialWire> OpenTty(const std::string& path);
  // Takes a connected stream socket over.
  static std::unique_ptr<SerialWire> ForSocket(int fd);

  ~SerialWire();
  SerialWire(const SerialWire&) = delete;
  SerialWire& operator=(const SerialWire&) = delete;

  WireKind Kind() const { return kind_; }
  int Fd() const { return fd_; }

  // The modem lines as they are now.
  ModemInputs ReadModemInputs();
  // Whether the other side has gone (pty closed, connection ended); a real
  // serial port is never "gone", its carrier says it.
  bool PeerGone();

  // Non-blocking transfers of one byte.
  WireIo ReadByte(std::uint8_t& byte);
  WireIo WriteByte(std::uint8_t byte);
  // Throws away what has arrived and not been read.
  void DiscardInput();

  // DTR and RTS as the host found them when the wire was taken over.
  bool InitialDtr() const { return initial_dtr_; }
  bool InitialRts() const { return initial_rts_; }
  // Drives DTR and RTS; each change is recorded.
  void SetModemOutputs(bool dtr, bool rts);
  std::vector<ModemControlEvent> ModemControlHistory() const;

 private:
  SerialWire(int fd, WireKind kind);

  int fd_ = -1;
  WireKind kind_ = WireKind::kPty;
  bool restore_termios_ = false;
  termios saved_termios_{};
  bool socket_closed_ = false;
  bool initial_dtr_ = true;
  bool initial_rts_ = true;
  bool dtr_ = true;
  bool rts_ = true;
  mutable std::mutex history_mutex_;
  std::vector<ModemControlEvent> history_;
};

}  // namespace pc
