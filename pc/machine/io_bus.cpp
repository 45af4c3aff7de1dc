/*
 * Routes each port access to the device mapped there and shows it to a hook. In and Out decode the
 * port under the bus's own mutex, run the device under the machine lock, and report only after
 * both are released. WaitForBits is built on In, so its readings reach the hook too; IoAccessLog
 * installs such a hook and keeps the accesses in a list.
 */
#include "pc/machine/io_bus.h"

#include <thread>

namespace pc {

void IoBus::Map(std::uint16_t first_port, std::uint16_t port_count, IoDevice& device) {
  std::lock_guard lock(mutex_);
  mappings_.push_back({first_port, port_count, &device});
}

std::pair<IoDevice*, std::uint16_t> IoBus::Decode(std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  // Newest mapping first, so a later one shadows an earlier. With 3F8h mapped for 8 ports, port
  // 3FAh gives offset 2.
  for (auto it = mappings_.rbegin(); it != mappings_.rend(); ++it) {
    if (port >= it->first_port && port - it->first_port < it->port_count) {
      return {it->device, static_cast<std::uint16_t>(port - it->first_port)};
    }
  }
  return {nullptr, 0};
}

void IoBus::Report(const IoAccess& access) const {
  std::shared_ptr<const AccessHook> hook;
  {
    std::lock_guard lock(mutex_);
    // Copied so the hook runs without the mutex: it may use the bus or replace itself, and the
    // copy keeps it alive until the call ends.
    hook = hook_;
  }
  if (hook && *hook) (*hook)(access);
}

std::uint8_t IoBus::In(std::uint16_t port) {
  constexpr std::uint8_t kFloatingBus = 0xFF;
  auto [device, offset] = Decode(port);
  std::uint8_t value = kFloatingBus;
  if (device) {
    auto held = lock_.Hold();
    value = device->Read(offset);
  }
  Report({IoDirection::kIn, port, value});
  return value;
}

void IoBus::Out(std::uint16_t port, std::uint8_t value) {
  auto [device, offset] = Decode(port);
  if (device) {
    auto held = lock_.Hold();
    device->Write(offset, value);
  }
  Report({IoDirection::kOut, port, value});
}

bool IoBus::WaitForBits(std::uint16_t port, std::uint8_t mask,
                        std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    IoDevice* const device = Decode(port).first;
    std::uint64_t seen = 0;
    if (device) {
      auto held = lock_.Hold();
      seen = device->ChangeCount();
    }
    // An unmapped port reads FFh, which satisfies any mask at the first reading.
    if ((In(port) & mask) == mask) return true;
    // Tested after the reading, so even a zero bound reads once and an expired wait gets one last
    // look.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!device) {
      std::this_thread::sleep_until(deadline);
      continue;
    }
    auto held = lock_.Hold();
    lock_.WaitUntil(held, deadline, [&] { return device->ChangeCount() != seen; });
  }
}

void IoBus::SetAccessHook(AccessHook hook) {
  auto shared = std::make_shared<const AccessHook>(std::move(hook));
  std::lock_guard lock(mutex_);
  hook_ = std::move(shared);
}

void IoAccessLog::Attach(IoBus& bus) {
  bus.SetAccessHook([this](const IoAccess& access) {
    std::lock_guard lock(mutex_);
    entries_.push_back(access);
  });
}

std::vector<IoAccess> IoAccessLog::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<IoAccess> IoAccessLog::ForPort(std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  std::vector<IoAccess> result;
  for (const auto& access : entries_) {
    if (access.port == port) result.push_back(access);
  }
  return result;
}

void IoAccessLog::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace pc
