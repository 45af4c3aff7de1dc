// The caller's line through the door's own interrupt-driven routines for an
// 8250 UART.
//
// Open takes the COM port over from the BBS: it saves the UART's interrupt
// enable and line control registers, the interrupt controller's mask and the
// IRQ's vector, hooks ComReceiveInterrupt, and GiveBack puts all four back.
// The handler runs on the machine's interrupt delivery thread, beside the
// main flow; it fills a 2049-slot ring whose byte count is the one item both
// sides change (one indivisible increment or decrement each). XOFF from the
// caller holds output until the next byte of any kind; XON and XOFF never
// enter the ring.
//
// Uses: the serial machine (ports, vectors, interrupt flag) and the clock
// for the DTR drop.
//
// Departures from the DOS routines:
//   - the waits for CTS and for the transmitter are bounded (WaitBound(), a
//     few seconds); when one runs out the byte is dropped and the line is
//     treated as gone: every later SendByte returns at once and
//     CarrierPresent says no, so the key wait ends the visit as on a
//     carrier loss;
//   - with the ring full the handler still reads the receive register and
//     drops the byte, so the UART keeps raising interrupts for later bytes;
//   - ReadByte with nothing waiting returns 0 and leaves the ring alone;
//   - Open with a port outside 1-4 takes nothing over and returns false;
//   - ReceiveEventFd() lets an idle wait sleep until a byte arrives.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "line/line.h"
#include "pc/base/clock.h"
#include "pc/base/event_fd.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/serial_machine.h"

namespace line {

class UartLine final : public Line {
 public:
  static constexpr std::uint16_t kRxLastSlot = 2048;  // slots 0-2048
  static constexpr std::uint16_t kRxCapacity = 2048;  // bytes that can wait
  static constexpr std::uint8_t kXon = 0x11;
  static constexpr std::uint8_t kXoff = 0x13;
  static constexpr int kCarrierReadings = 500;
  static constexpr int kDtrDropMs = 1000;
  static constexpr std::chrono::milliseconds kDefaultWaitBound{3000};

  UartLine(pc::SerialMachine& machine, pc::Clock& clock);
  // Gives a port still taken over back (registers and vector) without a word
  // on the line, so the interrupt routine never outlives this object.
  ~UartLine() override;
  UartLine(const UartLine&) = delete;
  UartLine& operator=(const UartLine&) = delete;

  // An empty ring, no port, CTS handshake on.
  void Reset();
  // Takes COM port 1-4 over; a port still taken over is given back first,
  // without a word on the line.
  bool Open(int port);
  void ComReceiveInterrupt();

  bool ByteWaiting() override;
  std::uint8_t ReadByte() override;
  void SendByte(std::uint8_t ch) override;
  void DropDtr() override;
  bool CarrierPresent() override;
  int ReceiveEventFd() const override { return received_.Fd(); }
  // Puts the saved registers and vector back; nothing when no port is open.
  bool GiveBack(bool hang_up) override;

  // The bound of the CTS and transmitter waits of SendByte.
  std::chrono::milliseconds WaitBound() const { return wait_bound_; }
  void SetWaitBound(std::chrono::milliseconds bound) { wait_bound_ = bound; }
  // Each byte sent waits for CTS (on from Reset).
  bool CtsHandshake() const { return cts_handshake_; }
  // A bounded wait ran out: the line is treated as gone.
  bool LineGone() const { return line_gone_; }

  // State of the routines, for inspection.
  bool PortOpen() const { return port_open_; }
  std::uint16_t PortNumber() const { return port_number_; }
  std::uint16_t PortBase() const { return port_base_; }
  std::uint16_t PortIrq() const { return port_irq_; }
  std::uint16_t RxHead() const { return rx_head_.load(std::memory_order_acquire); }
  std::uint16_t RxTail() const { return rx_tail_; }
  std::uint16_t RxCount() const { return rx_count_.load(std::memory_order_acquire); }
  bool RxOverflow() const { return rx_overflow_.load(std::memory_order_acquire); }
  bool XoffHeld() const { return xoff_held_.load(std::memory_order_acquire); }
  pc::FarAddress SavedVector() const { return saved_vector_; }
  std::uint8_t SavedLineControl() const { return saved_line_control_; }
  std::uint8_t SavedPicMask() const { return saved_pic_mask_; }
  std::uint8_t SavedIntEnable() const { return saved_int_enable_; }

 private:
  std::uint16_t Register(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(port_base_ + offset);
  }
  std::uint8_t Vector() const;
  // Puts the saved registers and vector back and unhooks the handler.
  void RestorePort();

  pc::SerialMachine& machine_;
  pc::Clock& clock_;
  bool cts_handshake_ = false;
  std::chrono::milliseconds wait_bound_ = kDefaultWaitBound;
  bool line_gone_ = false;
  pc::EventFd received_;

  bool port_open_ = false;
  std::uint16_t port_number_ = 0;
  std::uint16_t port_base_ = 0;
  std::uint16_t port_irq_ = 0;
  std::array<std::uint8_t, kRxLastSlot + 1> rx_buffer_{};
  // Written by the handler alone (rx_head_) or ReadByte alone (rx_tail_);
  // the handler's items are atomic because tests and the main flow look at
  // them while it runs.
  std::atomic<std::uint16_t> rx_head_{0};
  std::uint16_t rx_tail_ = 0;
  std::atomic<std::uint16_t> rx_count_{0};
  std::atomic<bool> rx_overflow_{false};
  std::atomic<bool> xoff_held_{false};
  pc::FarAddress saved_vector_{};
  pc::FarAddress handler_address_{};
  std::uint8_t saved_line_control_ = 0;
  std::uint8_t saved_pic_mask_ = 0;
  std::uint8_t saved_int_enable_ = 0;
};

}  // namespace line
