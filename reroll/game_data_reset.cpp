#include "reroll/game_data_reset.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/output.h"
#include "gamedata/player_record.h"
#include "gamedata/records.h"
#include "pc/dos/landing.h"
#include "pc/dos/open_elsewhere.h"
#include "pc/dos/whole_file.h"
#include "reroll/reroll_program.h"

namespace reroll {
namespace {

using gamedata::GameDirectory;

// Colour codes of the reset's lines.
constexpr std::uint8_t kBlue = 34;
constexpr std::uint8_t kWhite = 47;
constexpr std::uint8_t kBrightCyan = 46;
constexpr std::uint8_t kBrightBlue = 44;
constexpr std::uint8_t kRed = 31;
constexpr std::uint8_t kBrightRed = 41;
constexpr std::uint8_t kBrightGreen = 42;

// The whole content of an open file, which may be no longer than any game
// file can be: memory stays bounded whatever a file's length.
std::vector<std::uint8_t> ReadWhole(pc::DosFile& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file.HostPathName(), ec);
  if (ec) throw pc::IoError(pc::DosError::kReadPastEnd, file.DosPath(), file.HostPathName().string(), ec.message());
  if (size > gamedata::kLargestGameFile) {
    throw pc::IoError(pc::DosError::kReadPastEnd, file.DosPath(), file.HostPathName().string(),
                      "the file has " + std::to_string(size) + " bytes, more than any game file (" +
                          std::to_string(gamedata::kLargestGameFile) + "); it is left as it is");
  }
  std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
  file.Seek(0);
  if (!content.empty()) file.Read(content);
  return content;
}

// A file of the reset as found before anything is written.
struct FoundFile {
  const ResetStep* step = nullptr;
  std::string dos_path;           // the name that opened
  std::string host_path;
  std::vector<std::uint8_t> old;  // its whole content
};

// Opens the step's file (the other name when the first cannot be opened)
// and reads it whole. nullopt when no name is there at all; a file that is
// there but may not be written (read-only, a directory) is the I/O error
// report naming it.
std::optional<FoundFile> FindStepFile(door::Door& door, const ResetStep& step) {
  const std::string directory = gamedata::DirectoryPath(door.Config(), step.directory);
  std::optional<pc::IoError> refused;
  for (const std::string_view name : {step.file_name, step.other_name}) {
    if (name.empty()) continue;
    const std::string path = directory + std::string(name);
    pc::DosFile file(door.Dos());
    const pc::DosError error = file.OpenExisting(path);
    if (error == pc::DosError::kNone) {
      FoundFile found{&step, path, file.HostPathName().string(), ReadWhole(file)};
      file.Close();
      return found;
    }
    const bool absent = error == pc::DosError::kFileNotFound || error == pc::DosError::kPathNotFound;
    if (!absent && !refused) refused = file.OpenFailure();
  }
  if (refused) throw *refused;
  return std::nullopt;
}

// Slot n of a file's content; past its end the slot reads as zero bytes,
// as a write there would leave the bytes in between.
std::span<std::uint8_t> Slot(std::vector<std::uint8_t>& content, std::size_t record_size,
                             std::uint32_t slot) {
  const std::size_t end = (static_cast<std::size_t>(slot) + 1) * record_size;
  if (content.size() < end) content.resize(end, 0);
  return std::span<std::uint8_t>(content).subspan(end - record_size, record_size);
}

// The message bases of the old MsgBases.Dat freed in content, and the
// Area<n>.Mes of each base in use that is there to delete.
void FreeMessageBases(door::Door& door, const FoundFile& found, std::vector<std::uint8_t>& content,
                      std::vector<std::string>& area_files) {
  using gamedata::MsgBaseRecord;
  const ResetStep& step = *found.step;
  // Every slot must be there to be read, as the game's own reset reads them.
  const std::size_t needed = (static_cast<std::size_t>(step.last_slot) + 1) * step.record_size;
  if (found.old.size() < needed) {
    throw pc::IoError(pc::DosError::kReadPastEnd, found.dos_path, found.host_path,
                      "read past the end of the file (" + std::to_string(found.old.size()) +
                          " bytes, " + std::to_string(step.last_slot) + " message bases need " +
                          std::to_string(needed) + ")");
  }
  const std::string message_path = gamedata::DirectoryPath(door.Config(), GameDirectory::Message);
  for (std::uint32_t slot = 1; slot <= step.last_slot; ++slot) {
    MsgBaseRecord base;
    const auto bytes = Slot(content, step.record_size, slot);
    std::copy(bytes.begin(), bytes.end(), base.bytes.begin());
    if (base.Get(MsgBaseRecord::kInUse) == gamedata::InUseMarker) {
      const std::string area_path = message_path + "Area" + std::to_string(slot) + ".Mes";
      pc::DosFile area(door.Dos());
      if (area.OpenExisting(area_path) == pc::DosError::kNone) area_files.push_back(area_path);
    }
    base.Set(MsgBaseRecord::kInUse, std::int16_t{0});
    base.Clear(MsgBaseRecord::kTextAt0);
    std::copy(base.bytes.begin(), base.bytes.end(), bytes.begin());
  }
}

// The step's new content: the old file with slots 1 to the last slot reset;
// slot 0 and the slots beyond stay as they were.
std::vector<std::uint8_t> ResetContent(door::Door& door, const FoundFile& found,
                                       std::vector<std::string>& area_files) {
  const ResetStep& step = *found.step;
  std::vector<std::uint8_t> content = found.old;
  switch (step.work) {
    case ResetWork::Blank:
    case ResetWork::Env:
      for (std::uint32_t slot = 1; slot <= step.last_slot; ++slot) {
        const std::vector<std::uint8_t> record = NewGameRecord(step, slot);
        std::ranges::copy(record, Slot(content, step.record_size, slot).begin());
      }
      break;
    case ResetWork::MsgBases:
      FreeMessageBases(door, found, content, area_files);
      break;
  }
  return content;
}

// The line that sends the SysOp to ZrvScan, then the end.
[[noreturn]] void ReportMissingFile(door::Door& door, const ResetStep& step, bool first_step) {
  door::DoorOutput& output = door.Output();
  if (!first_step) output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kRed) + "File " + output.ColorSeq(kBrightRed) +
                       std::string(step.shown_name) + output.ColorSeq(kRed) +
                       " Not Found. Run ZrvScan.");
  output.DoorNewLine();
  door.EndProgram(kNothingChangedStatus);
}

}  // namespace

std::vector<std::uint8_t> NewGameRecord(const ResetStep& step, std::uint32_t slot) {
  if (step.work == ResetWork::Env) {
    const gamedata::EnvRecord record = gamedata::InitialEnvRecord(slot, gamedata::CreateProfile::Install);
    return {record.bytes.begin(), record.bytes.end()};
  }
  return std::vector<std::uint8_t>(step.record_size, 0);
}

const ResetStep& ResetStepOf(std::string_view file_name) {
  const auto step = std::ranges::find(kResetSteps, file_name, &ResetStep::file_name);
  if (step == kResetSteps.end()) throw std::invalid_argument("no reset step for " + std::string(file_name));
  return *step;
}

void ResetGameData(door::Door& door, const std::function<void()>& before_change) {
  door::DoorOutput& output = door.Output();
  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kBlue) + "Erasing" + output.ColorSeq(kWhite) + "/" +
                       output.ColorSeq(kBlue) + "Clearing " + output.ColorSeq(kBrightCyan) +
                       "ALL " + output.ColorSeq(kBlue) + "Data and Message Files" +
                       output.ColorSeq(kBrightBlue) + "...");
  // The line is on the SysOp's screen before the file work blocks.
  door.Console().Flush();

  // All or nothing. First every file is found and read: a missing one, or
  // one that may not be written, stops the reroll with nothing changed.
  std::vector<FoundFile> found;
  for (const ResetStep& step : kResetSteps) {
    std::optional<FoundFile> file = FindStepFile(door, step);
    if (!file) ReportMissingFile(door, step, &step == &kResetSteps.front());
    found.push_back(std::move(*file));
  }

  // A file the game holds open in its emulator is not replaced under it.
  std::vector<std::filesystem::path> held;
  for (const FoundFile& file : found) held.emplace_back(file.host_path);
  pc::RefuseWhileOpenElsewhere(held);
  if (before_change) before_change();

  // Then every new content goes to a temporary beside its file; a failure
  // here removes them all and leaves the game as it was.
  std::vector<std::string> area_files;
  std::vector<std::unique_ptr<pc::WholeFileWriter>> writers;
  for (const FoundFile& file : found) {
    const std::vector<std::uint8_t> content = ResetContent(door, file, area_files);
    auto writer = std::make_unique<pc::WholeFileWriter>(door.Dos(), file.dos_path);
    const std::size_t size = file.step->record_size;
    for (std::size_t at = 0; at < content.size(); at += size) {
      writer->Write(std::span<const std::uint8_t>(content).subspan(at, std::min(size, content.size() - at)));
    }
    writer->Prepare();
    writers.push_back(std::move(writer));
  }

  // Only when all are written do they take their names, and the message
  // files of the freed bases go: all or nothing, through the journal.
  pc::Landing landing(door.Dos(), door.Dos().Resolve(".").path);
  for (const auto& writer : writers) landing.Add(*writer);
  for (const std::string& area : area_files) landing.AddErase(area);
  landing.Commit();

  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kBrightGreen) + "Game Reroll Complete.");
  door.EndProgram();
}

}  // namespace reroll
