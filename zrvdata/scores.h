// zrvdata scores: the score bulletin a BBS shows its callers (an ANSI screen
// and its plain-ASCII twin), and the same ranking for scripts (JSON) and the
// web (a page of the ANSI screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "zrvdata/fields.h"

namespace zrvdata {

enum class ScoreFormat : std::uint8_t { kAscii, kAnsi, kJson, kHtml };

// The ANSI screen (and the page made of it) holds this many players in 23
// rows; the other formats any number.
inline constexpr std::size_t kMostOnScreen = 17;

struct ScoreRequest {
  const NamedField* by = nullptr;  // a numeric field of the player record
  std::size_t top = 10;
  ScoreFormat format = ScoreFormat::kAscii;
};

// The checked form of --by FIELD and --top N (empty texts: the defaults),
// or the message of a usage error in error.
std::optional<ScoreRequest> ReadScoreRequest(const std::string& by, const std::string& top, ScoreFormat format,
                                             std::string& error);

struct RankedPlayer {
  std::size_t rank = 0;  // 1 for the best
  std::uint32_t slot = 0;
  gamedata::PlayerRecord record;
};

// The players (slot and record) best first by the field, ties to the higher
// Level, then to the lower slot; at most top of them.
std::vector<RankedPlayer> RankPlayers(const std::vector<std::pair<std::uint32_t, gamedata::PlayerRecord>>& players,
                                      const NamedField& by, std::size_t top);

// The bulletin in the request's format, dated today: ANSI as code page 437
// bytes with CR LF line ends; ASCII 7-bit with CR LF; JSON and HTML in UTF-8.
std::string ScoreBulletin(const std::vector<RankedPlayer>& ranking, const ScoreRequest& request,
                          const pc::DateTime& today);

}  // namespace zrvdata
