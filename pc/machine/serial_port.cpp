#include "pc/machine/serial_port.h"
#include "pc/machine/host_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pc {
namespace {

// How often the modem lines of a wire are looked at when nothing else
// happens: carrier and CTS changes show within this time.
constexpr int kModemPollMs = 50;

}  // namespace

SerialPort::SerialPort(Uart8250& uart)
    : uart_(uart), wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  uart_.SetSerialSide({
      .transmit = [this] { OnTransmit(); },
      .receiver_free = [this] { Poke(); },
      .modem_control = [this](bool, bool) { OnModemControl(); },
      .sample_modem_inputs = [this] { OnSampleModemInputs(); },
  });
}

SerialPort::~SerialPort() {
  Detach();
  uart_.SetSerialSide({});
  close(wake_fd_);
}

void SerialPort::Attach(std::unique_ptr<SerialWire> wire) {
  Detach();
  std::lock_guard lock(mutex_);
  wire_ = std::move(wire);
  if (!wire_) return;
  // The lines as the host has them are the starting point, not a change.
  uart_.Connect(wire_->InitialDtr(), wire_->InitialRts(), wire_->ReadModemInputs());
  stop_io_ = false;
  io_thread_ = StartHardwareThread([this] { IoLoop(); });
}

std::unique_ptr<SerialWire> SerialPort::Detach() {
  std::unique_lock lock(mutex_);
  if (!wire_) return nullptr;
  stop_io_ = true;
  Poke();
  lock.unlock();
  io_thread_.join();
  lock.lock();
  auto wire = std::move(wire_);
  uart_.Disconnect();  // the lines fall: a modem status change
  return wire;
}

const SerialWire* SerialPort::Wire() const {
  std::lock_guard lock(mutex_);
  return wire_.get();
}

void SerialPort::DiscardReceived() {
  {
    // Under the lock the thread is never between taking a byte from the wire
    // and placing it in RBR, so no byte from before the purge survives it.
    std::lock_guard lock(mutex_);
    if (wire_) wire_->DiscardInput();
    uart_.DiscardReceived();
  }
  Poke();
}

void SerialPort::OnTransmit() {
  std::lock_guard lock(mutex_);
  if (wire_ && !wire_->PeerGone()) {
    Poke();
    return;
  }
  // Shifted out into nothing: THR is empty again at once.
  if (const auto held = uart_.TransmitHolding()) uart_.TransmitTaken(held->load);
}

void SerialPort::OnModemControl() {
  // The levels MCR has now, not those of the call: two writers' calls may
  // cross, and the wire must end on the last one.
  std::lock_guard lock(mutex_);
  if (!wire_) return;
  const auto [dtr, rts] = uart_.ModemControl();
  wire_->SetModemOutputs(dtr, rts);
}

void SerialPort::OnSampleModemInputs() {
  std::lock_guard lock(mutex_);
  uart_.SetModemInputs(wire_ ? wire_->ReadModemInputs() : ModemInputs{});
}

void SerialPort::Poke() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wake_fd_, &one, sizeof one);
}

void SerialPort::IoLoop() {
  for (;;) {
    short events = 0;
    int fd = -1;
    bool gone = false;
    {
      std::lock_guard lock(mutex_);
      if (stop_io_) return;
      gone = wire_->PeerGone();
      if (!gone) {
        if (uart_.CanReceive()) events |= POLLIN;
        if (uart_.TransmitHolding()) events |= POLLOUT;
      }
      fd = wire_->Fd();
    }
    // A hung-up descriptor always polls ready: leave it out while gone.
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {events != 0 ? fd : -1, events, 0}};
    poll(fds, 2, kModemPollMs);
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = read(wake_fd_, &count, sizeof count);
    }

    std::lock_guard lock(mutex_);
    if (stop_io_) return;
    const short ready = fds[1].revents;
    if (uart_.CanReceive() && (ready & (POLLIN | POLLHUP | POLLERR)) != 0) {
      std::uint8_t byte = 0;
      if (wire_->ReadByte(byte) == WireIo::kDone) uart_.ReceiveByte(byte);
    }
    uart_.SetModemInputs(wire_->ReadModemInputs());
    // Last, so a program waiting for THR to empty finds the lock free.
    if (const auto held = uart_.TransmitHolding()) {
      if (gone) {
        uart_.TransmitTaken(held->load);  // nobody to take it
      } else if ((ready & (POLLOUT | POLLHUP | POLLERR)) != 0 &&
                 wire_->WriteByte(held->value) != WireIo::kWouldBlock) {
        uart_.TransmitTaken(held->load);
      }
    }
  }
}

}  // namespace pc
