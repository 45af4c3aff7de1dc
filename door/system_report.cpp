// The system report (Alt-R): activity since the SysOp's last local logon and
// the date and time, on the local console only, from what the door holds in
// memory.
#include <array>
#include <string>
#include <string_view>

#include "door/output.h"
#include "door/local_screens.h"

namespace door {

namespace {

// By DOS day of the week, 0 = Sunday.
constexpr std::array<std::string_view, 7> kDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A name from a table, or nothing for a value the clock should never give.
template <std::size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& names, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? names[static_cast<std::size_t>(index)]
                                                            : std::string_view{};
}

// "12:05 Am" style: 0:xx is 12 Am, 12:xx is 12 Pm.
std::string ClockText(int hour, int minute) {
  const std::string_view suffix = hour <= 11 ? "Am" : "Pm";
  if (hour >= 13) hour -= 12;
  if (hour == 0) hour = 12;
  // Built by appending: GCC 12 at -O3 reports a false overlap for a text put
  // in front of a temporary ("0" + NumText(...)).
  std::string text = NumText(hour) + ":";
  if (minute <= 9) text += '0';
  text += NumText(minute);
  text += ' ';
  text += suffix;
  return text;
}

}  // namespace

void ShowSystemReport(pc::Console& console, const gamedata::PlayerOnLine& player,
                      const ActivityCounts& counts) {
  const auto row = [&](std::string_view label, const std::string& value) {
    Local(console, LocalColour::kBlue, label);
    LocalLine(console, LocalColour::kLightCyan, value);
  };

  console.ClearScreen();
  const pc::DateTime now = console.GetClock().Now();
  const std::string date_time = std::string(NameOf(kDayNames, now.day_of_week)) + " " +
                                std::string(NameOf(kMonthNames, now.month - 1)) + " " +
                                NumText(now.day) + " " + NumText(now.year) + " at " +
                                ClockText(now.hour, now.minute);

  LocalLine(console, LocalColour::kBlue, "System Report (Since Last Local Logon)");
  console.WriteLine();
  row("Current Player    - ", player.CurrentPlayerName());
  row("Total Calls       - ", NumText(counts.TotalCalls));
  row("New Posts         - ", NumText(counts.NewPosts));
  row("New Players       - ", NumText(counts.NewPlayers));
  row("New Calls         - ", NumText(counts.NewCalls));
  row("Current Time/Date - ", date_time);
}

}  // namespace door
