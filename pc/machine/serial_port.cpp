#include "pc/machine/serial_port.h"
#include "pc/machine/host_thread.h"

#include <poll.h>

#include <algorithm>
#include <ctime>
#include <cstring>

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
    peer_gone_ = wire_->PeerGone();
    transmit_size_ = 0;
    receive_start_ = receive_end_ = 0;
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
  transmit_size_ = 0;
  receive_start_ = receive_end_ = 0;
  uart_.Disconnect();  // the lines fall: a modem status change
  return wire;
}

void SerialPort::DiscardReceived() {
  {
    // Under the lock the thread is never between taking bytes from the wire
    // and keeping them, so no byte from before the purge survives it.
    auto held = lock_.Hold();
    if (wire_) wire_->DiscardInput();
    receive_start_ = receive_end_ = 0;
    uart_.DiscardReceived();
  }
  wake_.Signal();
}

void SerialPort::DropTransmit() {
  transmit_size_ = 0;
  if (const auto held = uart_.TransmitHolding()) uart_.TransmitTaken(held->load);
  uart_.SetTransmitterBusy(false);
}

void SerialPort::TakeFromThr() {
  const auto held = uart_.TransmitHolding();
  if (!held || transmit_size_ == transmit_.size()) return;
  const bool was_empty = transmit_size_ == 0;
  transmit_[transmit_size_++] = held->value;
  uart_.TransmitTaken(held->load);
  uart_.SetTransmitterBusy(true);
  if (was_empty) {
    transmit_since_ = std::chrono::steady_clock::now();
    wake_.Signal();
  }
}

void SerialPort::FeedRbr() {
  if (receive_start_ == receive_end_ || !uart_.CanReceive()) return;
  uart_.ReceiveByte(receive_[receive_start_++]);
  if (receive_start_ == receive_end_) {
    // All placed: the whole buffer is room again, and the thread may have
    // left the wire out of its poll while it was full.
    const bool was_full = receive_end_ == receive_.size();
    receive_start_ = receive_end_ = 0;
    if (was_full) wake_.Signal();
  }
}

void SerialPort::OnTransmit() {
  auto held = lock_.Hold();
  if (!wire_ || peer_gone_) {
    DropTransmit();  // shifted out into nothing: THR is empty again at once
    return;
  }
  TakeFromThr();
}

void SerialPort::OnReceiverFree() {
  auto held = lock_.Hold();
  FeedRbr();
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
    std::chrono::nanoseconds wait = std::chrono::milliseconds(kModemPollMs);
    {
      auto held = lock_.Hold();
      if (stop_io_) return;
      peer_gone_ = wire_->PeerGone();
      if (peer_gone_) {
        DropTransmit();
      } else {
        if (receive_end_ < receive_.size()) events |= POLLIN;
        if (transmit_size_ > 0) {
          // A full buffer keeps the program waiting on THR: it goes at once.
          const auto gathered = std::chrono::steady_clock::now() - transmit_since_;
          if (gathered >= kTransmitGather || transmit_size_ == transmit_.size()) {
            events |= POLLOUT;
          } else {
            wait = kTransmitGather - gathered;
          }
        }
      }
      fd = wire_->Fd();
    }
    // A hung-up descriptor always polls ready: leave it out while gone.
    pollfd fds[2] = {{wake_.Fd(), POLLIN, 0}, {events != 0 ? fd : -1, events, 0}};
    const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                           static_cast<long>(wait.count() % 1'000'000'000)};
    ppoll(fds, 2, &timeout, nullptr);
    if ((fds[0].revents & POLLIN) != 0) wake_.Drain();

    auto held = lock_.Hold();
    if (stop_io_) return;
    const short ready = fds[1].revents;
    if ((ready & (POLLIN | POLLHUP | POLLERR)) != 0 && receive_end_ < receive_.size()) {
      const auto got = wire_->Read(std::span(receive_).subspan(receive_end_));
      receive_end_ += got.bytes;
    }
    FeedRbr();
    uart_.SetModemInputs(wire_->ReadModemInputs());
    if ((ready & (POLLOUT | POLLHUP | POLLERR)) != 0 && transmit_size_ > 0) {
      const auto put = wire_->Write(std::span(transmit_).first(transmit_size_));
      if (put.io == WireIo::kClosed) {
        DropTransmit();
      } else if (put.bytes > 0) {
        std::memmove(transmit_.data(), transmit_.data() + put.bytes, transmit_size_ - put.bytes);
        transmit_size_ -= put.bytes;
        TakeFromThr();  // a byte that found the buffer full
        if (transmit_size_ == 0) uart_.SetTransmitterBusy(false);
      }
    }
  }
}

}  // namespace pc
