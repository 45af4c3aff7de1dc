#include "pc/machine/serial_port.h"
#include "pc/machine/host_thread.h"

#include <poll.h>

namespace pc {
namespace {

// How often the modem lines of a wire are looked at when nothing else
// happens: carrier and CTS changes show within this time.
constexpr int kModemPollMs = 50;

}  // namespace

SerialPort::SerialPort(Uart8250& uart, MachineLock& lock) : uart_(uart), lock_(lock) {}

SerialPort::~SerialPort() { Detach(); }

void SerialPort::Attach(std::unique_ptr<SerialWire> wire) {
  Detach();
  if (!wire) return;
  {
    auto held = lock_.Hold();
    wire_ = std::move(wire);
    // The lines as the host has them are the starting point, not a change.
    uart_.Connect(wire_->InitialDtr(), wire_->InitialRts(), wire_->ReadModemInputs());
    stop_io_ = false;
  }
  io_thread_ = StartHardwareThread([this] { IoLoop(); });
}

std::unique_ptr<SerialWire> SerialPort::Detach() {
  {
    auto held = lock_.Hold();
    if (!wire_) return nullptr;
    stop_io_ = true;
  }
  wake_.Signal();
  io_thread_.join();
  auto held = lock_.Hold();
  auto wire = std::move(wire_);
  uart_.Disconnect();  // the lines fall: a modem status change
  return wire;
}

void SerialPort::DiscardReceived() {
  {
    // Under the lock the thread is never between taking a byte from the wire
    // and placing it in RBR, so no byte from before the purge survives it.
    auto held = lock_.Hold();
    if (wire_) wire_->DiscardInput();
    uart_.DiscardReceived();
  }
  wake_.Signal();
}

void SerialPort::OnTransmit() {
  auto held = lock_.Hold();
  if (wire_ && !wire_->PeerGone()) {
    wake_.Signal();
    return;
  }
  // Shifted out into nothing: THR is empty again at once.
  if (const auto load = uart_.TransmitHolding()) uart_.TransmitTaken(load->load);
}

void SerialPort::OnModemControl() {
  // The levels MCR has now, not those of the change: the wire ends on the
  // last one.
  auto held = lock_.Hold();
  if (!wire_) return;
  const auto [dtr, rts] = uart_.ModemControl();
  wire_->SetModemOutputs(dtr, rts);
}

void SerialPort::SampleModemInputs() {
  uart_.SetModemInputs(wire_ ? wire_->ReadModemInputs() : ModemInputs{});
}

void SerialPort::IoLoop() {
  for (;;) {
    short events = 0;
    int fd = -1;
    bool gone = false;
    {
      auto held = lock_.Hold();
      if (stop_io_) return;
      gone = wire_->PeerGone();
      if (!gone) {
        if (uart_.CanReceive()) events |= POLLIN;
        if (uart_.TransmitHolding()) events |= POLLOUT;
      }
      fd = wire_->Fd();
    }
    // A hung-up descriptor always polls ready: leave it out while gone.
    pollfd fds[2] = {{wake_.Fd(), POLLIN, 0}, {events != 0 ? fd : -1, events, 0}};
    poll(fds, 2, kModemPollMs);
    if ((fds[0].revents & POLLIN) != 0) wake_.Drain();

    auto held = lock_.Hold();
    if (stop_io_) return;
    const short ready = fds[1].revents;
    if (uart_.CanReceive() && (ready & (POLLIN | POLLHUP | POLLERR)) != 0) {
      std::uint8_t byte = 0;
      if (wire_->Read({&byte, 1}).io == WireIo::kDone) uart_.ReceiveByte(byte);
    }
    uart_.SetModemInputs(wire_->ReadModemInputs());
    if (const auto held_byte = uart_.TransmitHolding()) {
      if (gone) {
        uart_.TransmitTaken(held_byte->load);  // nobody to take it
      } else if ((ready & (POLLOUT | POLLHUP | POLLERR)) != 0 &&
                 wire_->Write({&held_byte->value, 1}).io != WireIo::kWouldBlock) {
        uart_.TransmitTaken(held_byte->load);
      }
    }
  }
}

}  // namespace pc
