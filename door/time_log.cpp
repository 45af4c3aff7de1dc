#include "door/time_log.h"

#include <algorithm>

#include "gamedata/records.h"

namespace door {

TimeLog::TimeLog(pc::Dos& dos, const gamedata::GameConfig& config)
    : file_(dos, gamedata::TimeLogRecord::kSize), config_(config) {}

int TimeLog::EffectiveTimeLogMax(std::int16_t configured) {
  return std::clamp<int>(configured, kTimeLogTrim, kTimeLogSlots);
}

void TimeLog::TimeLogAdd(std::string_view entry) {
  using gamedata::TimeLogRecord;
  if (!config_.Get(gamedata::GameConfig::kTimeLogOn)) return;

  gamedata::RecordFile& log = file_;
  // One buffer for the whole operation: the trim writes freed slots with the
  // text of whatever record was read last, as the game's own log does.
  TimeLogRecord record;
  auto read_slot = [&](int slot) {
    log.SeekSlot(static_cast<std::uint32_t>(slot));
    log.Read(record);
  };
  auto write_slot = [&](int slot) {
    log.SeekSlot(static_cast<std::uint32_t>(slot));
    log.Write(record);
  };

  // The entry goes into the first free slot, if there is one.
  for (int slot = 1; slot <= kTimeLogSlots; ++slot) {
    read_slot(slot);
    if (record.Get(TimeLogRecord::kInUse) != gamedata::InUseMarker) {
      record.Set(TimeLogRecord::kText, entry);
      record.Set(TimeLogRecord::kInUse, gamedata::InUseMarker);
      write_slot(slot);
      break;
    }
  }

  const int maximum = EffectiveTimeLogMax(config_.Get(gamedata::GameConfig::kTimeLogMax));
  int in_use = 0;
  for (int slot = 1; slot <= maximum; ++slot) {
    read_slot(slot);
    if (record.Get(TimeLogRecord::kInUse) == gamedata::InUseMarker) ++in_use;
  }
  if (in_use < maximum) return;

  // Full: drop the oldest 25, move the rest down, free the top 25.
  for (int slot = 1; slot <= kTimeLogTrim; ++slot) {
    record.Set(TimeLogRecord::kInUse, std::int16_t{0});
    write_slot(slot);
  }
  for (int slot = kTimeLogTrim + 1; slot <= maximum; ++slot) {
    read_slot(slot);
    write_slot(slot - kTimeLogTrim);
  }
  for (int slot = maximum - kTimeLogTrim + 1; slot <= maximum; ++slot) {
    record.Set(TimeLogRecord::kInUse, std::int16_t{0});
    write_slot(slot);
  }
}

}  // namespace door
