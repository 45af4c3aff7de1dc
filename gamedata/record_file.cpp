/*
 * Moves whole records between buffers and one DOS file: a caller opens or creates it, seeks to a
 * slot, reads or writes buffers of exactly one record, and closes it before erasing.
 */
#include "gamedata/record_file.h"

#include <stdexcept>

namespace gamedata {

RecordFile::RecordFile(pc::Dos& dos, std::size_t record_size)
    : dos_(&dos), file_(dos), record_size_(record_size) {
  if (record_size == 0) throw std::invalid_argument("record size 0");
}

// The path is stored before the open is tried, so after a failed open Erase still targets this
// name.
pc::DosError RecordFile::OpenExisting(std::string_view dos_path) {
  dos_path_ = std::string(dos_path);
  return file_.OpenExisting(dos_path);
}

void RecordFile::Create(std::string_view dos_path) {
  dos_path_ = std::string(dos_path);
  file_.Create(dos_path);
}

void RecordFile::SeekSlot(std::uint32_t slot) {
  // Widening before multiplying keeps large offsets whole: slot 2,000,000 of 2380-byte records
  // lies at 4,760,000,000, beyond 32 bits.
  file_.Seek(static_cast<std::uint64_t>(slot) * record_size_);
}

void RecordFile::Read(std::span<std::uint8_t> record) {
  CheckRecordLength(record.size());
  file_.Read(record);
}

void RecordFile::Write(std::span<const std::uint8_t> record) {
  CheckRecordLength(record.size());
  file_.Write(record);
}

void RecordFile::Close() { file_.Close(); }

void RecordFile::Erase() {
  if (file_.IsOpen()) {
    throw std::logic_error("erasing an open file: " + dos_path_);
  }
  dos_->Erase(dos_path_);
}

void RecordFile::CheckRecordLength(std::size_t length) const {
  if (length != record_size_) {
    throw std::invalid_argument("record buffer of " + std::to_string(length) +
                                " bytes for a file of " + std::to_string(record_size_) +
                                "-byte records");
  }
}

}  // namespace gamedata
