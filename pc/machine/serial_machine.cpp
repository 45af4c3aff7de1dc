/*
 * Wires the chips together once, in the constructor, and owns the FOSSIL driver's coming and
 * going. A chip output is posted to the machine's lock, so its handler runs once the lock is free
 * and takes it again when it needs chip state. The request for fresh modem lines is the exception:
 * it is called directly, because the UART needs the answer before its read goes on.
 */
#include "pc/machine/serial_machine.h"

#include <stdexcept>

namespace pc {

SerialMachine::SerialMachine() : dispatcher_(pic_, vectors_, bus_.Lock()) {
  MachineLock& lock = bus_.Lock();
  dispatcher_.SetAfterRoutine([this] { activity_.Signal(); });
  pic_.SetIntrOutput([this, &lock] { lock.Post([this] { dispatcher_.Wake(); }); });
  bus_.Map(kPicBase, kPicPortCount, pic_);
  for (std::size_t i = 0; i < uarts_.size(); ++i) {
    const auto wiring = kComPorts[i];
    // Each UART drives its irq under a bit of its own: COM1 is 1, COM2 is 2, COM3 is 4, COM4 is 8.
    const auto source = static_cast<std::uint8_t>(1u << i);
    bus_.Map(wiring.base, UartRegister::kCount, uarts_[i]);
    ports_[i] = std::make_unique<SerialPort>(uarts_[i], lock);
    SerialPort* port = ports_[i].get();
    uarts_[i].SetOutputs({
        .interrupt =
            [this, &lock, wiring, source](bool high) {
              lock.Post([this, &lock, wiring, source, high] {
                auto held = lock.Hold();
                pic_.SetIrqLevel(wiring.irq, source, high);
              });
            },
        .received = [this, &lock] { lock.Post([this] { activity_.Signal(); }); },
        .transmit = [port, &lock] { lock.Post([port] { port->OnTransmit(); }); },
        .receiver_free = [port, &lock] { lock.Post([port] { port->OnReceiverFree(); }); },
        .modem_control = [port, &lock](bool, bool) { lock.Post([port] { port->OnModemControl(); }); },
        .sample_modem_inputs = [port] { port->SampleModemInputs(); },
    });
  }
  // One routine serves all eight vectors. Without its end-of-interrupt the 8259 would keep the IRQ
  // in service and hold back that one and the lower priorities.
  const auto bios_dummy = vectors_.AddRoutine(
      [this](Registers&) { bus_.Out(Pic8259::kCommandPort, Pic8259::kNonSpecificEoi); });
  for (int irq = 0; irq < Pic8259::kIrqCount; ++irq) {
    vectors_.Set(static_cast<std::uint8_t>(Pic8259::kVectorBase + irq), bios_dummy);
  }
}

SerialMachine::~SerialMachine() {
  // The ports' threads drive the controller: stop them before anything goes.
  for (auto& port : ports_) port->Detach();
  RemoveFossilDriver();
}

void SerialMachine::DrainLineActivity() { activity_.Drain(); }

namespace {

std::size_t ComIndex(int com_port) {
  if (com_port < 1 || com_port > static_cast<int>(kComPorts.size())) {
    throw std::out_of_range("COM port must be 1-4");
  }
  return static_cast<std::size_t>(com_port - 1);
}

}  // namespace

Uart8250& SerialMachine::Uart(int com_port) { return uarts_[ComIndex(com_port)]; }

SerialPort& SerialMachine::Port(int com_port) { return *ports_[ComIndex(com_port)]; }

void SerialMachine::AttachWire(int com_port, std::unique_ptr<SerialWire> wire) {
  Port(com_port).Attach(std::move(wire));
}

std::unique_ptr<SerialWire> SerialMachine::DetachWire(int com_port) {
  return Port(com_port).Detach();
}

FossilDriver& SerialMachine::InstallFossilDriver(std::chrono::milliseconds send_bound) {
  // Goes first so that the vector saved below is the one from before any driver, not the address
  // of the driver being replaced.
  RemoveFossilDriver();
  std::array<FossilPortWiring, FossilDriver::kPortCount> ports{};
  for (std::size_t i = 0; i < ports.size(); ++i) ports[i] = {kComPorts[i].base, ports_[i].get()};
  fossil_ = std::make_unique<FossilDriver>(bus_, ports, memory_, send_bound);
  FossilDriver* driver = fossil_.get();
  fossil_address_ = vectors_.AddRoutine([driver](Registers& regs) { driver->Int14(regs); });
  vector_before_fossil_ = vectors_.Get(kFossilVector);
  vectors_.Set(kFossilVector, fossil_address_);
  return *fossil_;
}

void SerialMachine::RemoveFossilDriver() {
  if (!fossil_) return;
  // The vector leaves the routine before the routine goes, and the routine before the driver,
  // since it holds a bare pointer to it.
  vectors_.Set(kFossilVector, vector_before_fossil_);
  vectors_.RemoveRoutine(fossil_address_);
  fossil_.reset();
}

}  // namespace pc
