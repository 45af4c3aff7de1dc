#include "reroll/game_data_reset.h"

#include <string>
#include <vector>

#include "door/door.h"
#include "door/output.h"
#include "gamedata/player_record.h"
#include "gamedata/record_file.h"
#include "gamedata/records.h"

namespace reroll {
namespace {

using gamedata::GameDirectory;
using gamedata::RecordFile;

static_assert(kResetSteps[0].record_size == gamedata::PlayerRecord::kSize);
static_assert(kResetSteps[1].record_size == gamedata::FortRecord::kSize);
static_assert(kResetSteps[2].record_size == gamedata::EnvRecord::kSize);
static_assert(kResetSteps[3].record_size == gamedata::TradingRecord::kSize);
static_assert(kResetSteps[4].record_size == gamedata::MsgBaseRecord::kSize);
static_assert(kResetSteps[5].record_size == gamedata::CorpRecord::kSize);
static_assert(kResetSteps[6].record_size == gamedata::ItemRecord::kSize);
static_assert(kResetSteps[7].record_size == gamedata::TimeLogRecord::kSize);
static_assert(kResetSteps[8].record_size == gamedata::MessageRecord::kSize);

// Colour codes of the reset's lines.
constexpr std::uint8_t kBlue = 34;
constexpr std::uint8_t kWhite = 47;
constexpr std::uint8_t kBrightCyan = 46;
constexpr std::uint8_t kBrightBlue = 44;
constexpr std::uint8_t kRed = 31;
constexpr std::uint8_t kBrightRed = 41;
constexpr std::uint8_t kBrightGreen = 42;

void WriteBlankSlots(RecordFile& file, std::uint32_t last_slot) {
  const std::vector<std::uint8_t> blank(file.RecordSize(), 0);
  for (std::uint32_t slot = 1; slot <= last_slot; ++slot) {
    file.SeekSlot(slot);
    file.Write(blank);
  }
}

void WriteNewEnvSlots(RecordFile& file, std::uint32_t last_slot) {
  for (std::uint32_t slot = 1; slot <= last_slot; ++slot) {
    const gamedata::EnvRecord record =
        gamedata::InitialEnvRecord(slot, gamedata::CreateProfile::Install);
    file.SeekSlot(slot);
    file.Write(record);
  }
}

// Frees every message base. The message file of a base in use is deleted
// when it can be opened; the base's second text and other bytes stay.
void FreeMessageBases(door::Door& door, RecordFile& file, std::uint32_t last_slot) {
  using gamedata::MsgBaseRecord;
  const std::string message_path =
      gamedata::DirectoryPath(door.Config(), GameDirectory::Message);
  for (std::uint32_t slot = 1; slot <= last_slot; ++slot) {
    MsgBaseRecord base;
    file.SeekSlot(slot);
    file.Read(base);
    if (base.Get(MsgBaseRecord::kInUse) == gamedata::InUseMarker) {
      RecordFile messages(door.Dos(), gamedata::MessageRecord::kSize);
      const std::string area_path = message_path + "Area" + std::to_string(slot) + ".Mes";
      if (messages.OpenExisting(area_path) == pc::DosError::kNone) {
        messages.Close();
        messages.Erase();
      }
    }
    base.Set(MsgBaseRecord::kInUse, std::int16_t{0});
    base.Clear(MsgBaseRecord::kTextAt0);
    file.SeekSlot(slot);
    file.Write(base);
  }
}

// The line that sends the SysOp to ZrvScan, then the end.
[[noreturn]] void ReportMissingFile(door::Door& door, const ResetStep& step, bool first_step) {
  door::DoorOutput& output = door.Output();
  if (!first_step) output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kRed) + "File " + output.ColorSeq(kBrightRed) +
                       std::string(step.shown_name) + output.ColorSeq(kRed) +
                       " Not Found. Run ZrvScan.");
  output.DoorNewLine();
  door.EndProgram();
}

}  // namespace

void ResetGameData(door::Door& door) {
  door::DoorOutput& output = door.Output();
  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kBlue) + "Erasing" + output.ColorSeq(kWhite) + "/" +
                       output.ColorSeq(kBlue) + "Clearing " + output.ColorSeq(kBrightCyan) +
                       "ALL " + output.ColorSeq(kBlue) + "Data and Message Files" +
                       output.ColorSeq(kBrightBlue) + "...");

  for (const ResetStep& step : kResetSteps) {
    const std::string directory = gamedata::DirectoryPath(door.Config(), step.directory);
    RecordFile file(door.Dos(), step.record_size);
    bool opened = file.OpenExisting(directory + std::string(step.file_name)) == pc::DosError::kNone;
    if (!opened && !step.other_name.empty()) {
      opened = file.OpenExisting(directory + std::string(step.other_name)) == pc::DosError::kNone;
    }
    if (!opened) ReportMissingFile(door, step, &step == &kResetSteps.front());

    switch (step.work) {
      case ResetWork::Blank: WriteBlankSlots(file, step.last_slot); break;
      case ResetWork::Env: WriteNewEnvSlots(file, step.last_slot); break;
      case ResetWork::MsgBases: FreeMessageBases(door, file, step.last_slot); break;
    }
    file.Close();
  }

  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kBrightGreen) + "Game Reroll Complete.");
  door.EndProgram();
}

}  // namespace reroll
