// The far side of a UART: the wire to the modem or the caller.
//
// A wire is a host file descriptor the kit owns and closes, of one of three
// kinds, each its own implementation of SerialWire:
//   - a tty with modem lines (a real serial port), driven with termios, whose
//     DTR, RTS, CTS, DSR, RI and carrier detect are the real modem lines;
//   - a pty, which has no modem lines: carrier and DSR then mean "the other
//     side is open" and CTS is always high;
//   - a connected socket: carrier and DSR are the connection, CTS is high.
// A tty is put in raw mode (8 bits, no echo, no translation, modem lines not
// tied to reading) without changing its speed, and its settings are restored
// when the wire is closed. HUPCL is cleared so that closing the wire never
// hangs the caller up behind the BBS's back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "pc/machine/modem_lines.h"

namespace pc {

enum class WireIo : std::uint8_t { kDone, kWouldBlock, kClosed };

// A transfer's outcome and how many bytes it moved (kDone: at least one).
struct WireTransfer {
  WireIo io = WireIo::kWouldBlock;
  std::size_t bytes = 0;
};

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

  virtual ~SerialWire() = default;

  // The descriptor a port polls for reading and writing.
  virtual int Fd() const = 0;
  // The modem lines as they are now.
  virtual ModemInputs ReadModemInputs() = 0;
  // Whether the other side has gone (pty closed, connection ended); a real
  // serial port is never "gone", its carrier says it.
  virtual bool PeerGone() = 0;

  // Non-blocking transfers of what is there and what fits.
  virtual WireTransfer Read(std::span<std::uint8_t> into) = 0;
  virtual WireTransfer Write(std::span<const std::uint8_t> bytes) = 0;
  // Throws away what has arrived and not been read.
  virtual void DiscardInput() = 0;

  // DTR and RTS as the host found them when the wire was taken over.
  virtual bool InitialDtr() const { return true; }
  virtual bool InitialRts() const { return true; }
  // Drives DTR and RTS (nothing to drive on a pty or socket).
  virtual void SetModemOutputs(bool dtr, bool rts) = 0;

 protected:
  SerialWire() = default;
  SerialWire(const SerialWire&) = delete;
  SerialWire& operator=(const SerialWire&) = delete;
};

}  // namespace pc
