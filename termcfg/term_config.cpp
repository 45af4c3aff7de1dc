#include "termcfg/term_config.h"

#include "pc/dos/whole_file.h"

namespace termcfg {

TermConfigRecord TermConfig::ToRecord() const {
  TermConfigRecord record;
  record.Set(TermConfigRecord::kPort, port);
  record.Set(TermConfigRecord::kBaud, baud);
  record.Set(TermConfigRecord::kUseFossilRoutines, use_fossil_routines);
  return record;
}

TermConfig TermConfig::FromRecord(const TermConfigRecord& record) {
  return {record.Get(TermConfigRecord::kPort), record.Get(TermConfigRecord::kBaud),
          record.Get(TermConfigRecord::kUseFossilRoutines)};
}

TermConfig TermConfigFile::Open() {
  // A file that cannot be opened is created anew; the create refuses (error
  // 5) a name that may not be written, so settings are never replaced by a
  // file that was merely unreadable.
  if (file_.OpenExisting(kTermConfigFileName) != pc::DosError::kNone) return WriteDefaultTermConfig();
  TermConfigRecord record;
  file_.SeekSlot(kTermConfigSlot);
  file_.Read(record);
  return TermConfig::FromRecord(record);
}

void TermConfigFile::Write(const TermConfig& config) {
  file_.SeekSlot(kTermConfigSlot);
  file_.Write(config.ToRecord());
}

TermConfig TermConfigFile::WriteDefaultTermConfig() {
  const TermConfig defaults;
  {
    static_assert(kTermConfigSlot == 1);
    pc::WholeFileWriter whole(*dos_, kTermConfigFileName);
    whole.Write(TermConfigRecord{}.bytes);  // slot 0, zero bytes
    whole.Write(defaults.ToRecord().bytes);
    whole.Commit();
  }
  // Later changes are 6-byte rewrites of slot 1 in the file now in place.
  if (file_.OpenExisting(kTermConfigFileName) != pc::DosError::kNone) throw file_.OpenFailure();
  return defaults;
}

}  // namespace termcfg
