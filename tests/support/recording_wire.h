// A wire that records every DTR and RTS change with its time, around a real
// wire, so a test sees a DTR drop and how long it lasted. The record is
// shared: the test keeps it after the machine has taken the wire.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "pc/machine/serial_wire.h"

namespace serial_test {

struct ModemControlEvent {
  bool dtr = false;
  bool rts = false;
  std::chrono::steady_clock::time_point at{};
};

class ModemControlRecord {
 public:
  void Add(bool dtr, bool rts) {
    std::lock_guard lock(mutex_);
    events_.push_back({dtr, rts, std::chrono::steady_clock::now()});
  }
  std::vector<ModemControlEvent> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ModemControlEvent> events_;
};

class RecordingWire final : public pc::SerialWire {
 public:
  RecordingWire(std::unique_ptr<pc::SerialWire> wire, std::shared_ptr<ModemControlRecord> record)
      : wire_(std::move(wire)),
        record_(std::move(record)),
        dtr_(wire_->InitialDtr()),
        rts_(wire_->InitialRts()) {}

  int Fd() const override { return wire_->Fd(); }
  pc::ModemInputs ReadModemInputs() override { return wire_->ReadModemInputs(); }
  bool PeerGone() override { return wire_->PeerGone(); }
  pc::WireTransfer Read(std::span<std::uint8_t> into) override { return wire_->Read(into); }
  pc::WireTransfer Write(std::span<const std::uint8_t> bytes) override { return wire_->Write(bytes); }
  void DiscardInput() override { wire_->DiscardInput(); }
  bool InitialDtr() const override { return wire_->InitialDtr(); }
  bool InitialRts() const override { return wire_->InitialRts(); }
  void SetModemOutputs(bool dtr, bool rts) override {
    wire_->SetModemOutputs(dtr, rts);
    if (dtr == dtr_ && rts == rts_) return;
    dtr_ = dtr;
    rts_ = rts;
    record_->Add(dtr, rts);
  }

 private:
  std::unique_ptr<pc::SerialWire> wire_;
  std::shared_ptr<ModemControlRecord> record_;
  bool dtr_;
  bool rts_;
};

// wire, its DTR and RTS changes kept in record.
inline std::unique_ptr<pc::SerialWire> Recorded(std::unique_ptr<pc::SerialWire> wire,
                                                std::shared_ptr<ModemControlRecord> record) {
  return std::make_unique<RecordingWire>(std::move(wire), std::move(record));
}

}  // namespace serial_test
