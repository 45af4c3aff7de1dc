#include "door/serial_line.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "door/door.h"
#include "door/output.h"
#include "pc/machine/pic8259.h"
#include "pc/machine/port_map.h"
#include "pc/machine/serial_machine.h"
#include "pc/machine/uart8250.h"

namespace door {
namespace {

using pc::UartRegister;

// Interrupt enable while the port is ours: received data and modem status.
constexpr std::uint8_t kIerTakenOver = pc::Ier::kReceivedData | pc::Ier::kModemStatus;  // 09h
// DTR, RTS and OUT2 (which lets the UART's interrupt through to the PC).
constexpr std::uint8_t kMcrTakenOver = pc::Mcr::kDtr | pc::Mcr::kRts | pc::Mcr::kOut2;  // 0Bh
// After a DTR drop: DTR and RTS up, OUT2 down.
constexpr std::uint8_t kMcrAfterDrop = pc::Mcr::kDtr | pc::Mcr::kRts;  // 03h
constexpr std::uint8_t kMcrAllDown = 0x00;

// The registers read once at open to clear pending conditions: +0 to +5.
constexpr std::uint16_t kRegistersClearedAtOpen = UartRegister::kLineStatus + 1;

// How often an output held by XOFF looks at the carrier again.
constexpr auto kXoffPoll = std::chrono::milliseconds(1);

constexpr std::string_view kNoFossilMessage = "Fossil Driver not installed in DOS.";
constexpr int kNoFossilColour = 12;  // light red
constexpr int kEndColour = 15;       // white

}  // namespace

SerialLine::SerialLine(Door& door)
    : door_(door),
      fossil_(door.Serial(), door.Clock()),
      receive_event_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SerialLine::~SerialLine() {
  if (port_open_) RestorePort();
  if (receive_event_fd_ >= 0) close(receive_event_fd_);
}

int SerialLine::ReceiveEventFd() const {
  return door_.flags.UseFossil ? -1 : receive_event_fd_;
}

void SerialLine::CheckFossil() {
  DoorFlags& flags = door_.flags;
  flags.UseFossil = false;
  const gamedata::GameConfig& config = door_.Config();
  if (config.Get(gamedata::GameConfig::kCommType) != kFossilCommType) return;
  if (!flags.LocalOnly) flags.UseFossil = true;
  if (flags.UseFossil && !fossil_.FossilInit(config.Get(gamedata::GameConfig::kComPort))) {
    // On the local console only: there is no line to tell.
    pc::Console& console = door_.Console();
    console.SetTextColor(kNoFossilColour);
    console.WriteLine();
    console.WriteLine(kNoFossilMessage);
    door_.EndProgram();
  }
}

void SerialLine::LineStartup() {
  CheckFossil();
  if (door_.flags.UseFossil) return;
  port_open_ = false;
  rx_head_.store(0, std::memory_order_relaxed);
  rx_tail_ = 0;
  rx_count_.store(0, std::memory_order_release);
  rx_overflow_.store(false, std::memory_order_relaxed);
  xoff_held_.store(false, std::memory_order_relaxed);
  door_.flags.CtsHandshake = true;
  std::fill(rx_buffer_.begin() + 1, rx_buffer_.end(), std::uint8_t{0});
  DrainReceivedSignal();
}

std::uint8_t SerialLine::Vector() const {
  return static_cast<std::uint8_t>(pc::Pic8259::kVectorBase + port_irq_);
}

bool SerialLine::OpenComPort(int port) {
  if (door_.flags.UseFossil) return true;  // the driver owns the port
  const std::optional<pc::ComPortWiring> wiring = pc::ComPort(port);
  if (!wiring) return false;
  if (port_open_) ReturnToBbs();

  pc::SerialMachine& machine = door_.Serial();
  port_number_ = static_cast<std::uint16_t>(port);
  port_base_ = wiring->base;
  line_gone_ = false;

  saved_int_enable_ = machine.In(Register(UartRegister::kInterruptEnable));
  saved_line_control_ = machine.In(Register(UartRegister::kLineControl));
  machine.Out(Register(UartRegister::kInterruptEnable), kIerTakenOver);
  machine.Out(Register(UartRegister::kModemControl), kMcrTakenOver);

  // The vector before the unmask, so the first interrupt finds the handler.
  port_irq_ = static_cast<std::uint16_t>(wiring->irq);
  pc::VectorTable& vectors = machine.Vectors();
  saved_vector_ = vectors.Get(Vector());
  handler_address_ = vectors.AddRoutine([this](pc::Registers&) { ComReceiveInterrupt(); });
  vectors.Set(Vector(), handler_address_);

  saved_pic_mask_ = machine.In(pc::Pic8259::kMaskPort);
  machine.Out(pc::Pic8259::kMaskPort,
              static_cast<std::uint8_t>(saved_pic_mask_ & ~(1u << port_irq_)));

  for (std::uint16_t offset = 0; offset < kRegistersClearedAtOpen; ++offset) {
    machine.In(Register(offset));
  }
  machine.Out(pc::Pic8259::kCommandPort, pc::Pic8259::kNonSpecificEoi);
  port_open_ = true;
  return true;
}

// Runs on the interrupt delivery thread. Every interrupt of the line is
// taken as a received byte, as the DOS handler did.
void SerialLine::ComReceiveInterrupt() {
  pc::SerialMachine& machine = door_.Serial();
  machine.EnableInterrupts();
  // Read even when the ring is full: an unread byte would keep the UART's
  // interrupt line high and no later byte would ever interrupt again.
  const std::uint8_t ch = machine.In(Register(UartRegister::kData));
  if (rx_count_.load(std::memory_order_acquire) >= kRxCapacity) {
    rx_overflow_.store(true, std::memory_order_release);
  } else if (ch == kXoff) {
    xoff_held_.store(true, std::memory_order_release);
  } else if (ch == kXon) {
    xoff_held_.store(false, std::memory_order_release);
  } else {
    xoff_held_.store(false, std::memory_order_release);
    const std::uint16_t head = rx_head_.load(std::memory_order_relaxed);
    rx_buffer_[head] = ch;
    rx_head_.store(head == kRxLastSlot ? 0 : static_cast<std::uint16_t>(head + 1),
                   std::memory_order_release);
    rx_count_.fetch_add(1, std::memory_order_acq_rel);
    SignalReceived();
  }
  machine.DisableInterrupts();
  machine.Out(pc::Pic8259::kCommandPort, pc::Pic8259::kNonSpecificEoi);
}

void SerialLine::SignalReceived() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(receive_event_fd_, &one, sizeof one);
}

void SerialLine::DrainReceivedSignal() {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = read(receive_event_fd_, &count, sizeof count);
}

bool SerialLine::ByteWaiting() {
  if (door_.flags.UseFossil) return true;  // ReadByte decides
  if (rx_count_.load(std::memory_order_acquire) != 0) return true;
  // Nothing waiting: clear the event, then look once more, so that a byte
  // stored from now on always leaves the event readable.
  DrainReceivedSignal();
  return rx_count_.load(std::memory_order_acquire) != 0;
}

std::uint8_t SerialLine::ReadByte() {
  if (door_.flags.UseFossil) return fossil_.FossilDataReady() ? fossil_.FossilReceive() : 0;
  if (rx_count_.load(std::memory_order_acquire) == 0) return 0;
  const std::uint8_t ch = rx_buffer_[rx_tail_];
  rx_tail_ = rx_tail_ == kRxLastSlot ? 0 : static_cast<std::uint16_t>(rx_tail_ + 1);
  rx_count_.fetch_sub(1, std::memory_order_acq_rel);
  return ch;
}

void SerialLine::SendByte(std::uint8_t ch) {
  if (door_.flags.UseFossil) {
    fossil_.FossilSend(ch);
    return;
  }
  if (line_gone_) return;
  pc::SerialMachine& machine = door_.Serial();
  machine.Out(Register(UartRegister::kModemControl), kMcrTakenOver);
  pc::IoBus& bus = machine.Bus();
  if (door_.flags.CtsHandshake &&
      !bus.WaitForBits(Register(UartRegister::kModemStatus), pc::Msr::kCts, wait_bound_)) {
    line_gone_ = true;
    return;
  }
  if (!bus.WaitForBits(Register(UartRegister::kLineStatus), pc::Lsr::kTransmitterHoldingEmpty,
                       wait_bound_)) {
    line_gone_ = true;
    return;
  }
  while (xoff_held_.load(std::memory_order_acquire) && CarrierPresent()) {
    std::this_thread::sleep_for(kXoffPoll);
  }
  machine.DisableInterrupts();
  machine.Out(Register(UartRegister::kData), ch);
  machine.EnableInterrupts();
}

void SerialLine::DropDtr() {
  if (door_.flags.UseFossil) {
    fossil_.FossilHangup();
    return;
  }
  pc::SerialMachine& machine = door_.Serial();
  machine.Out(Register(UartRegister::kModemControl), kMcrAllDown);
  door_.Console().Delay(kDtrDropMs);
  machine.Out(Register(UartRegister::kModemControl), kMcrAfterDrop);
}

bool SerialLine::CarrierPresent() {
  if (door_.flags.UseFossil) return fossil_.FossilCarrier();
  if (line_gone_) return false;
  pc::SerialMachine& machine = door_.Serial();
  for (int reading = 0; reading < kCarrierReadings; ++reading) {
    if ((machine.In(Register(UartRegister::kModemStatus)) & pc::Msr::kCarrier) != 0) return true;
  }
  return false;
}

void SerialLine::RestorePort() {
  pc::SerialMachine& machine = door_.Serial();
  machine.DisableInterrupts();
  machine.Out(Register(UartRegister::kInterruptEnable), saved_int_enable_);
  machine.Out(Register(UartRegister::kLineControl), saved_line_control_);
  machine.Out(pc::Pic8259::kMaskPort, saved_pic_mask_);
  machine.EnableInterrupts();
  machine.Vectors().Set(Vector(), saved_vector_);
  machine.Vectors().RemoveRoutine(handler_address_);
  handler_address_ = {};
  port_open_ = false;
}

// The Hayes escape and hang-up command, through the door output so the
// SysOp sees it too.
void SerialLine::HayesHangUp() {
  DoorOutput& output = door_.Output();
  pc::Console& console = door_.Console();
  output.DoorNewLine();
  for (int plus = 0; plus < 3; ++plus) {
    output.DoorWrite("+");
    console.Delay(kHayesCharWaitMs);
  }
  output.DoorWrite("\r");
  console.Delay(kHayesCommandWaitMs);
  output.DoorNewLine();
  for (const char letter : std::string_view("ATH")) {
    output.DoorWrite(std::string_view(&letter, 1));
    console.Delay(kHayesCharWaitMs);
  }
  output.DoorWrite("\r");
  console.Delay(kHayesCommandWaitMs);
  DropDtr();
}

void SerialLine::ReturnToBbs() {
  const DoorFlags& flags = door_.flags;
  const gamedata::GameConfig& config = door_.Config();
  const bool hang_up = config.Get(gamedata::GameConfig::kHangUpOnExit);
  DoorOutput& output = door_.Output();

  if (flags.AnsiOn) door_.SetLocalColor(kEndColour);
  if (!hang_up && !flags.LocalOnly) {
    output.DoorClearScreen();
    output.DoorWriteLine(output.ColorSeq(42) + "Returning to BBS Program " + output.ColorSeq(47) +
                         "\xF9 " + output.ColorSeq(41) + "Please Wait...");
  }
  if (flags.UseFossil) {
    if (!flags.LocalOnly && hang_up) fossil_.FossilHangup();
    // The driver had the port from FossilInit on: it is always given back.
    fossil_.FossilDeinit(config.Get(gamedata::GameConfig::kComPort));
    return;
  }
  if (!port_open_) return;
  RestorePort();
  if (hang_up && !flags.LocalOnly) HayesHangUp();
}

}  // namespace door
