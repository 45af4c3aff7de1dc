// A file of fixed-size records addressed by slot number: slot n lies at byte
// n × record size. The one way the kit reaches its data and message files.
//
// Opening an existing file is the only operation whose failure comes back to
// the caller (the kit's test for presence); every other failure is the I/O
// error report, thrown as pc::IoError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gamedata/layout.h"
#include "pc/dos/dos.h"
#include "pc/base/io_error.h"

namespace gamedata {

class RecordFile {
 public:
  RecordFile(pc::Dos& dos, std::size_t record_size);

  std::size_t RecordSize() const { return record_size_; }
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& DosPath() const { return dos_path_; }

  // Opens the named file for reading and writing without creating it.
  // kNone on success, otherwise the DOS error of the open.
  [[nodiscard]] pc::DosError OpenExisting(std::string_view dos_path);
  // The I/O error report for the last OpenExisting that failed.
  pc::IoError OpenFailure() const { return file_.OpenFailure(); }
  // Makes the named file empty (new, or an existing one cut to length 0) and
  // opens it for reading and writing.
  void Create(std::string_view dos_path);
  // Positions at slot n. Past the end is allowed: a write there lengthens
  // the file and the slots in between read as zero bytes.
  void SeekSlot(std::uint32_t slot);
  // One record; both move on to the next slot. The buffer must be exactly
  // one record long (std::invalid_argument otherwise: a programming fault).
  void Read(std::span<std::uint8_t> record);
  void Write(std::span<const std::uint8_t> record);
  template <class Record, std::size_t N>
  void Read(RecordImage<Record, N>& record) {
    Read(std::span<std::uint8_t>(record.bytes));
  }
  template <class Record, std::size_t N>
  void Write(const RecordImage<Record, N>& record) {
    Write(std::span<const std::uint8_t>(record.bytes));
  }
  void Close();
  // Deletes the file last opened or created, which must be closed.
  void Erase();

 private:
  void CheckRecordLength(std::size_t length) const;

  pc::Dos* dos_;
  pc::DosFile file_;
  std::size_t record_size_ = 0;
  std::string dos_path_;
};

}  // namespace gamedata
