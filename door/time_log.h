// Time.Log: the log of the visits' notable ends, a file of 400 slots that is
// trimmed by 25 entries when it reaches its configured maximum.
//
// Uses: the DOS layer (for the file, which the host program opens) and the
// configuration (TimeLogOn, TimeLogMax).
#pragma once

#include <cstdint>
#include <string_view>

#include "gamedata/game_config.h"
#include "gamedata/record_file.h"
#include "pc/dos/dos.h"

namespace door {

class TimeLog {
 public:
  // Time.Log's slots and the trim step.
  static constexpr int kTimeLogSlots = 400;
  static constexpr int kTimeLogTrim = 25;

  TimeLog(pc::Dos& dos, const gamedata::GameConfig& config);

  // Time.Log, opened by the host program while the time log is in use.
  gamedata::RecordFile& File() { return file_; }

  // Appends an entry and trims the log. The configured maximum is taken
  // within 25 to 400 (a value outside is treated as the nearer bound), so
  // the trim never addresses a slot outside 1 to 400.
  void TimeLogAdd(std::string_view entry);

  // The maximum TimeLogAdd works with for a configured TimeLogMax.
  static int EffectiveTimeLogMax(std::int16_t configured);

 private:
  gamedata::RecordFile file_;
  const gamedata::GameConfig& config_;
};

}  // namespace door
