/*
 * Goes through a game's files on disk and collects what is wrong with them as a list of Finding
 * values. Run works in a fixed order: the two configuration files, the fixed record files, the
 * Area files of the message bases, then the spelling of names in the folders. Record files are
 * read slot by slot, and the game configuration record goes through the same field check as
 * theirs. The checks share one list, so the report keeps the order in which they ran. A record
 * file that cannot be read becomes a finding and does not end the run.
 */
#include "zrvdata/check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <system_error>

#include "door/time_log.h"
#include "gamedata/layout.h"
#include "termcfg/term_config.h"
#include "zrvdata/fields.h"
#include "zrvdata/game_set.h"

namespace zrvdata {
namespace {

namespace fs = std::filesystem;
using gamedata::GameConfig;

using Bytes = std::span<const std::uint8_t>;

// Boolean fields the kit itself writes (as 0 or 1).
const std::set<std::string, std::less<>> kKitBooleans{"TimeLogOn", "HangUpOnExit", "SysOpAccess"};

// Holds the state of one run. The Dos and the GameConfig are kept by reference, so both must
// outlive the object.
class Checker {
 public:
  Checker(const pc::Dos& dos, const GameConfig& config) : dos_(dos), config_(config) {}

  std::vector<Finding> Run();

 private:
  // slot and offset stay empty when they do not apply, as for a missing file. offset counts from
  // the start of the file, not of the record.
  void Add(const std::string& file, std::optional<std::uint32_t> slot,
           std::optional<std::uint64_t> offset, std::string field, std::string problem,
           std::string expected) {
    findings_.push_back({file, slot, offset, std::move(field), std::move(problem),
                         std::move(expected)});
  }
  void CheckConfig();
  void CheckTermConfig();
  // Length, slot 0 and the fields of every slot, the file read in pieces.
  void CheckRecordFile(const GameFile& file);
  // shown: the file's name for the findings.
  void CheckFields(const GameFile& file, const std::string& shown, Bytes record, std::uint32_t slot);
  void CheckMessageBases(const std::vector<int>& bases_in_use);
  void CheckLetterCase();
  void CheckFolder(const std::string& field, std::string_view dos_folder);

  const pc::Dos& dos_;
  const GameConfig& config_;
  std::vector<Finding> findings_;
};

std::vector<Finding> Checker::Run() {
  CheckConfig();
  CheckTermConfig();
  // Filled when the loop meets MsgBases.Dat and read only after it, because the slots of that file
  // decide which Area files must exist. If it stays empty, every base counts as free.
  std::vector<int> bases_in_use;
  for (const GameFile& file : FixedGameFiles(dos_, config_)) {
    CheckRecordFile(file);
    if (file.name == "MsgBases.Dat") bases_in_use = MessageBasesInUse(dos_, file.dos_path);
  }
  CheckMessageBases(bases_in_use);
  CheckLetterCase();
  // The move empties findings_, so a Checker serves for one run; CheckGame drops it right after.
  return std::move(findings_);
}

// A folder of the game's files: it ends with a backslash, exists, and lies in
// the game folder; one outside it is most often the folder of the game this
// one was copied from, whose files the programs would then work on.
void Checker::CheckFolder(const std::string& field, std::string_view dos_folder) {
  const std::string file(gamedata::kGameConfigFileName);
  // Turns the field's place in its record into a place in the file by adding the bytes of the
  // slots before it. The result of Find is not tested, so field must be a name that
  // GameConfigTable holds.
  const std::uint64_t offset = gamedata::kGameConfigSlot * GameConfig::kSize +
                               GameConfigTable().Find(field)->offset;
  // The three tests go from spelling to existence to place, and the first that fails ends the
  // check, so a folder gives at most one finding.
  if (dos_folder.empty() || dos_folder.back() != '\\') {
    Add(file, gamedata::kGameConfigSlot, offset, field, Quoted(Shown(dos_folder)) + " does not end with \\",
        "a folder ending with \\");
    return;
  }
  const auto host = HostPathOf(dos_, dos_folder);
  // With an error_code the filesystem calls report a failure instead of throwing, so a folder that
  // cannot be looked at counts as one that does not exist.
  std::error_code error;
  if (!host || !fs::is_directory(*host, error)) {
    Add(file, gamedata::kGameConfigSlot, offset, field, "folder \"" + Shown(dos_folder) + "\" does not exist",
        "an existing folder");
    return;
  }
  const fs::path game = GameFolderOf(dos_);
  // Links and .. are resolved first, so the comparison is about where the folder really lies and
  // not how it is spelled. If that fails, no finding is made.
  const fs::path folder = fs::weakly_canonical(*host, error);
  if (!error && !LiesInside(folder, game)) {
    Add(file, gamedata::kGameConfigSlot, offset, field,
        "folder \"" + Shown(dos_folder) + "\" is " + folder.string() + ", outside the game folder " +
            game.string(),
        "a folder inside the game folder " + game.string());
  }
}

// The field values come from config_, which is already loaded; the file is opened here only for
// its length.
void Checker::CheckConfig() {
  const std::string file(gamedata::kGameConfigFileName);
  const auto reader = GameFileReader::Open(dos_, file);
  const std::uint64_t base = gamedata::kGameConfigSlot * GameConfig::kSize;
  if (reader && reader->Size() != 2 * GameConfig::kSize) {
    Add(file, std::nullopt, std::nullopt, "", "length " + std::to_string(reader->Size()),
        std::to_string(2 * GameConfig::kSize) + " bytes (two records)");
  }
  // Dresses the single record up as a GameFile so that CheckFields can take it. Of this object
  // CheckFields reads only the table.
  const GameFile as_record{file, file, &GameConfigTable(), 1, true};
  CheckFields(as_record, file, config_.bytes, gamedata::kGameConfigSlot);

  const auto at = [&](std::string_view name) { return base + GameConfigTable().Find(name)->offset; };
  const std::int16_t com_port = config_.Get(GameConfig::kComPort);
  if (com_port < 1 || com_port > 4) {
    Add(file, gamedata::kGameConfigSlot, at("ComPort"), "ComPort", "COM port " + std::to_string(com_port),
        "1 to 4");
  }
  CheckFolder("DataPath", config_.Get(GameConfig::kDataPath));
  CheckFolder("MessagePath", config_.Get(GameConfig::kMessagePath));
  CheckFolder("LogPath", config_.Get(GameConfig::kLogPath));
  const char mode = config_.Get(GameConfig::kGraphicsMode);
  // The byte is reported as a number, since it may be unprintable. The cast to unsigned char keeps
  // 0x9B at 155, where a signed char would show -101.
  if (mode != 'A' && mode != 'Y' && mode != 'N') {
    Add(file, gamedata::kGameConfigSlot, at("GraphicsMode"), "GraphicsMode",
        "unknown graphics mode " + std::to_string(static_cast<unsigned char>(mode)),
        "\"A\", \"Y\" or \"N\"");
  }
  const std::int16_t time_log_max = config_.Get(GameConfig::kTimeLogMax);
  // A maximum is good when EffectiveTimeLogMax gives it back unchanged, so the test follows the
  // rule of TimeLog itself.
  if (door::TimeLog::EffectiveTimeLogMax(time_log_max) != time_log_max) {
    Add(file, gamedata::kGameConfigSlot, at("TimeLogMax"), "TimeLogMax",
        "time-log maximum " + std::to_string(time_log_max),
        std::to_string(door::TimeLog::kTimeLogTrim) + " to " +
            std::to_string(door::TimeLog::kTimeLogSlots));
  }
}

// Judges the fields of slot 1, the second record, which starts kRecord bytes into the file.
void Checker::CheckTermConfig() {
  const std::string file(kTermConfigName);
  auto reader = GameFileReader::Open(dos_, file);
  if (!reader) return;  // only the terminal needs it; termcfg makes it
  using termcfg::TermConfigRecord;
  constexpr std::size_t kRecord = TermConfigRecord::kSize;
  if (reader->Size() != 2 * kRecord) {
    Add(file, std::nullopt, std::nullopt, "", "length " + std::to_string(reader->Size()),
        std::to_string(2 * kRecord) + " bytes (two records)");
  }
  TermConfigRecord record;
  // A wrong length has its finding by now. If the file is too short to hold all of slot 1, the
  // fields are left alone, as they would be judged on bytes that were never read.
  if (reader->ReadAt(kRecord, record.bytes) < kRecord) return;
  const termcfg::TermConfig term = termcfg::TermConfig::FromRecord(record);
  if (term.port < 1 || term.port > 4) {
    Add(file, 1, kRecord + TermConfigRecord::kPort.offset, "Port",
        "COM port " + std::to_string(term.port), "1 to 4");
  }
  if (term.baud < 0) {
    Add(file, 1, kRecord + TermConfigRecord::kBaud.offset, "Baud",
        "baud rate " + std::to_string(term.baud), "0 or more");
  }
  // Tested on the raw byte, because a bool made from it could no longer tell 1 from 7.
  const std::uint8_t fossil = record.bytes[TermConfigRecord::kUseFossilRoutines.offset];
  if (fossil > 1) {
    Add(file, 1, kRecord + TermConfigRecord::kUseFossilRoutines.offset, "UseFossilRoutines",
        "Boolean byte " + std::to_string(fossil), "0 or 1");
  }
}

// Works from the whole file down to its slots. A wrong length is noted and the check still goes on
// to the records.
void Checker::CheckRecordFile(const GameFile& file) {
  const std::string shown = Shown(file.dos_path);
  const auto unreadable = [&](const pc::IoError& error) {
    Add(shown, std::nullopt, std::nullopt, "", "cannot be read: " + error.Detail(),
        "a regular file of at most " + std::to_string(gamedata::kLargestGameFile) + " bytes");
  };
  std::optional<GameFileReader> reader;
  try {
    reader = GameFileReader::Open(dos_, file.dos_path);
  } catch (const pc::IoError& error) {
    // A device or FIFO in its place, a file too long to be one: reported,
    // and the check goes on with the other files.
    unreadable(error);
    return;
  }
  // An empty reader means that there is no such file, which matters only for a required one.
  if (!reader) {
    if (file.required) Add(shown, std::nullopt, std::nullopt, "", "missing", "the file");
    return;
  }
  const std::size_t size = file.table->record_size;
  const std::uint64_t length = reader->Size();
  if (length % size != 0) {
    Add(shown, std::nullopt, length, "",
        "length " + std::to_string(length) + " is not a whole number of " + std::to_string(size) +
            "-byte records",
        "a multiple of " + std::to_string(size));
  }
  const std::uint64_t slots = length / size;
  // Slot 0 comes on top of the slots in use, so initial_slots of 10 needs 11 records. A file of 10
  // records is reported as "9 slots". The test for 0 keeps an empty file from wrapping round to a
  // huge unsigned number.
  if (slots < file.initial_slots + 1) {
    Add(shown, std::nullopt, std::nullopt, "", std::to_string(slots == 0 ? 0 : slots - 1) + " slots",
        "at least " + std::to_string(file.initial_slots) + " (slots 1 to " + std::to_string(file.initial_slots) +
            ")");
  }
  // Reading can still fail partway. The findings made up to then are kept, and the failure is
  // added after them.
  try {
    ForEachRecord(*reader, size, [&](std::uint32_t slot, Bytes record) {
      if (slot > 0) {
        CheckFields(file, shown, record, slot);
        return;
      }
      // Only the first non-zero byte is named. Slot 0 starts the file, so the index in the record
      // is also the offset in the file.
      const auto nonzero = std::find_if(record.begin(), record.end(), [](std::uint8_t b) { return b != 0; });
      if (nonzero != record.end()) {
        Add(shown, 0, static_cast<std::uint64_t>(nonzero - record.begin()), "", "slot 0 is not zero",
            "zero bytes (slot 0 is never used)");
      }
    });
  } catch (const pc::IoError& error) {
    unreadable(error);
  }
}

// record must hold a whole record of the table, as bytes are taken at the field offsets without a
// range test. The branches exclude each other, so a field gives at most one finding.
void Checker::CheckFields(const GameFile& file, const std::string& shown, Bytes record, std::uint32_t slot) {
  const std::uint64_t base = static_cast<std::uint64_t>(slot) * file.table->record_size;
  for (const NamedField& field : file.table->fields) {
    const std::uint8_t first = record[field.offset];
    // A text field starts with its length byte: with a max_length of 30, a byte of 30 passes and
    // 31 is reported.
    if (field.kind == FieldKind::kText && first > field.max_length) {
      Add(shown, slot, base + field.offset, field.name,
          "length byte " + std::to_string(first) + " exceeds the field",
          "at most " + std::to_string(field.max_length));
    } else if (field.kind == FieldKind::kBool && first > 1 && kKitBooleans.contains(field.name)) {
      Add(shown, slot, base + field.offset, field.name, "Boolean byte " + std::to_string(first),
          "0 or 1");
    } else if (field.name == "InUse") {
      // InUse has to be an integer field in every table, since std::get throws
      // std::bad_variant_access for another type.
      const auto value = std::get<std::int64_t>(ReadField(field, record));
      if (value != 0 && value != gamedata::InUseMarker) {
        Add(shown, slot, base + field.offset, field.name, "InUse " + std::to_string(value),
            "0 or " + std::to_string(gamedata::InUseMarker));
      }
    }
  }
}

// Sets two things side by side for each base, counted from 1: whether MsgBases.Dat has it in use
// and whether its Area file exists. A free base without a file is as it should be and gives
// nothing.
void Checker::CheckMessageBases(const std::vector<int>& bases_in_use) {
  for (int base = 1; base <= kMessageBaseCount; ++base) {
    const bool in_use = std::find(bases_in_use.begin(), bases_in_use.end(), base) != bases_in_use.end();
    const GameFile area = AreaFile(config_, base);
    const bool exists = GameFileExists(dos_, area.dos_path);
    if (in_use) {
      CheckRecordFile(area);  // a missing one is reported there
    } else if (exists) {
      Add(Shown(area.dos_path), std::nullopt, std::nullopt, "",
          "message base " + std::to_string(base) + " is not in use",
          "no " + area.name + " while slot " + std::to_string(base) +
              " of MsgBases.Dat is free");
    }
  }
}

// Two names in one folder that differ only in letter case: the programs
// take the first in byte order, which may not be the file the SysOp means.
void Checker::CheckLetterCase() {
  std::set<fs::path> folders;
  std::vector<std::pair<std::string, fs::path>> to_scan;
  // Queues a folder once, however many settings lead to it. Canonical paths are compared, so a
  // DataPath that is the game folder itself is scanned once, under the name "." that was added
  // first.
  const auto add = [&](const std::string& shown, std::string_view dos_folder) {
    const auto host = HostPathOf(dos_, dos_folder);
    std::error_code error;
    if (!host || !fs::is_directory(*host, error)) return;
    const fs::path canonical = fs::weakly_canonical(*host, error);
    if (folders.insert(canonical).second) to_scan.emplace_back(shown, *host);
  };
  add(".", ".");
  for (const std::string& folder : {config_.Get(GameConfig::kDataPath),
                                    config_.Get(GameConfig::kMessagePath),
                                    config_.Get(GameConfig::kLogPath)}) {
    add(Shown(folder), folder);
  }
  for (const auto& [shown, host] : to_scan) {
    std::map<std::string, std::vector<std::string>> by_folded;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(host, error)) {
      const std::string name = entry.path().filename().string();
      std::string folded = name;
      // Folds A to Z only; other bytes must match exactly.
      for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      by_folded[folded].push_back(name);
    }
    for (auto& [folded, names] : by_folded) {
      if (names.size() < 2) continue;
      // A directory lists its names in no fixed order, so they are sorted first. USERS.DAT comes
      // before Users.Dat, because S is 0x53 and s is 0x73, and is the one reported as used.
      std::sort(names.begin(), names.end());
      std::string list;
      for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
      Add(shown, std::nullopt, std::nullopt, "",
          "names that differ only in letter case: " + list,
          "one name (the programs use " + names.front() + ")");
    }
  }
}

}  // namespace

std::vector<Finding> CheckGame(const pc::Dos& dos, const GameConfig& config) {
  return Checker(dos, config).Run();
}

// Parts that are not set leave no gap, so a missing file reads "Users.Dat: missing; expected the
// file".
std::string FindingLine(const Finding& finding) {
  std::string line = finding.file;
  if (finding.slot) line += " slot " + std::to_string(*finding.slot);
  if (finding.offset) line += " offset " + std::to_string(*finding.offset);
  if (!finding.field.empty()) line += " " + finding.field;
  line += ": " + finding.problem + "; expected " + finding.expected;
  return line;
}

}  // namespace zrvdata
