// The SysOp's three screens of the player on line: stats, personal stats
// ("User Configuration Status") and miscellaneous equipment. Drawn on the
// local console only from the in-memory record; the caller sees nothing and
// nothing changes.
#include <array>
#include <string>
#include <string_view>

#include "door/output.h"
#include "door/local_screens.h"

namespace door {

namespace {

using gamedata::PlayerRecord;

constexpr int kLabelColour = LocalColour::kBlue;
constexpr int kValueColour = LocalColour::kLightCyan;

// Rounds fired per shot or strike, by class; a rate outside every row has no
// class name.
struct FiringRateClass {
  int lowest = 0;
  int highest = 0;
  std::string_view name;
};
// Both ends of a row belong to it, and the rows follow on without a gap from 0 to 12.
constexpr std::array<FiringRateClass, 5> kFiringRateClasses{{
    {0, 0, "None"},
    {1, 1, "Single Shot"},
    {2, 5, "Short Burst"},
    {6, 11, "Extended Burst"},
    {12, 12, "Full-Auto"},
}};

// A rate of 7 gives "Extended Burst". A rate of 13 or a negative one gives an empty name, and the
// stats row then starts with the slash before the number.
std::string_view FiringRateName(int rate) {
  for (const FiringRateClass& row : kFiringRateClasses) {
    if (rate >= row.lowest && rate <= row.highest) return row.name;
  }
  return {};
}

// Radiation codes (compared exactly) and the sickness they name. "None" is
// healthy; any other code shows the sickness line, with no name when the
// code is not in the table (a new record's empty text, for one).
struct RadiationSickness {
  std::string_view code;
  std::string_view name;
};
constexpr std::string_view kHealthy = "None";
constexpr std::array<RadiationSickness, 3> kRadiationSicknesses{{
    {"1", "Radiation Sickness"},
    {"2", "Severe Radiation Sickness"},
    {"3", "Terminal Radiation Sickness"},
}};

// The codes are text and must match in full: "2" is found, while "02" or "2 " gives an empty name.
std::string_view SicknessName(std::string_view code) {
  for (const RadiationSickness& row : kRadiationSicknesses) {
    if (row.code == code) return row.name;
  }
  return {};
}


// The order is that of the record's item indexes: the first name belongs to kFirstIndex, the next
// to the index after it. Swapping two names would label the wrong counts.
constexpr std::array<std::string_view, 20> kMiscItemNames{
    "Compass",          "Mappers",          "Medical Kits",         "Clocks",
    "Communicators",    "LandMines",        "Fort Scanners",        "Transporters",
    "PassCards",        "Tracking Systems", "Space EcoSystems",     "Thermal Viewers",
    "Tracking Jammers", "Thermal Scanners", "Fort Code Hackers",    "THS Systems",
    "Geographic Analyzers", "PTS Fort Analyzers", "Infrared Analyzers",
    "Interplanetary Transporters"};
// Stops the build when the record's last item index and the number of names drift apart, since
// ShowMiscItems uses the index to pick a name without a check of its own.
static_assert(kMiscItemNames.size() ==
              static_cast<std::size_t>(decltype(PlayerRecord::kMiscItems)::kLastIndex));

// A value worse than this many minutes away is shown as no time at all.
constexpr int kMaxMinutesShown = 200;
constexpr int kMinutesPerDay = 24 * 60;

// The fields of one of the two weapons.
struct WeaponFields {
  // These members say where a value lies in the record, not what it is. One loop can therefore
  // draw both weapons, reading each value from the player's record as it goes.
  std::string_view label;
  PlayerRecord::TextField<40> name;
  PlayerRecord::Int16Field kind;
  PlayerRecord::Int16Field rounds;
  PlayerRecord::Int16Field firing_rate;
  PlayerRecord::Int16Field ammo_packs;
  PlayerRecord::Int16Field ammo_per_pack;
};
constexpr std::array<WeaponFields, 2> kWeapons{{
    {"Weapon [1]            - ", PlayerRecord::kWeapon1Name, PlayerRecord::kWeapon1Kind,
     PlayerRecord::kWeapon1Rounds, PlayerRecord::kWeapon1FiringRate,
     PlayerRecord::kWeapon1AmmoPacks, PlayerRecord::kWeapon1AmmoPerPack},
    {"Weapon [2]            - ", PlayerRecord::kWeapon2Name, PlayerRecord::kWeapon2Kind,
     PlayerRecord::kWeapon2Rounds, PlayerRecord::kWeapon2FiringRate,
     PlayerRecord::kWeapon2AmmoPacks, PlayerRecord::kWeapon2AmmoPerPack},
}};
// Kinds above this one use ammunition.
constexpr int kLastKindWithoutAmmo = 9;

}  // namespace

void ShowPlayerStats(pc::Console& console, const gamedata::PlayerOnLine& player,
                     const gamedata::GameConfig& /*config*/) {
  const PlayerRecord& r = player.Record();
  // Writes one label and value pair and ends the line. Both parts set their own colour, so a row
  // does not depend on what was drawn before it.
  const auto row = [&](std::string_view label, const std::string& value) {
    Local(console, kLabelColour, label);
    LocalLine(console, kValueColour, value);
  };

  console.ClearScreen();
  Local(console, kLabelColour, "Player - ");
  Local(console, kValueColour, r.Get(PlayerRecord::kPlayerName) + " ");
  Local(console, kLabelColour, "[");
  Local(console, kValueColour, r.Get(PlayerRecord::kNameTag));
  LocalLine(console, kLabelColour, "]");
  console.WriteLine();
  // Only 2 shows as female; any other value, 0 included, shows as male.
  row("Sex                - ", r.Get(PlayerRecord::kSex) == 2 ? "Female" : "Male");
  row("Hit Points/Max HP  - ",
      NumText(r.Get(PlayerRecord::kHitPoints)) + "/" + NumText(r.Get(PlayerRecord::kMaxHitPoints)));
  row("Dexterity          - ", NumText(r.Get(PlayerRecord::kDexterity)));
  // The record holds tens of pounds for this display: a strength of 18 is shown as "180 lbs."
  row("Strength           - ", NumText(r.Get(PlayerRecord::kStrength) * 10) + " lbs.");
  row("Level/Experience   - ", "Level " + NumText(r.Get(PlayerRecord::kLevel)) + "/" +
                                   NumText(r.Get(PlayerRecord::kExperience)) + " Exp Pts/Deaths - " +
                                   NumText(r.Get(PlayerRecord::kDeaths)));
  row("Cash/Savings       - ", NumText(r.Get(PlayerRecord::kCash)) + " Credits/" +
                                   NumText(r.Get(PlayerRecord::kSavings)) + " Credits in the bank");
  const std::string radiation = r.Get(PlayerRecord::kRadiation);
  // Any text but "None" brings up the sickness line, so the name may be blank between its two
  // halves.
  if (radiation != kHealthy) {
    console.WriteLine();
    Local(console, LocalColour::kLightBlue, "Currently suffering from ");
    Local(console, LocalColour::kCyan, SicknessName(radiation));
    LocalLine(console, LocalColour::kLightBlue, ".");
  }
  console.WriteLine();

  for (const WeaponFields& weapon : kWeapons) {
    // The kind decides how much is shown. A kind of 9 or below gets its name alone, while 10 or
    // above also gets the rounds behind the name and the three ammunition rows.
    const bool uses_ammo = r.Get(weapon.kind) > kLastKindWithoutAmmo;
    std::string name = r.Get(weapon.name);
    // The rounds are joined to the copy of the name, as in "Rifle/30 Rnds"; the record is not
    // touched.
    if (uses_ammo) name += "/" + NumText(r.Get(weapon.rounds)) + " Rnds";
    row(weapon.label, name);
    if (uses_ammo) {
      const int rate = r.Get(weapon.firing_rate);
      row("Firing Rate           - ",
          std::string(FiringRateName(rate)) + "/" + NumText(rate) + " Rnds Per Shot/Strike");
      row("Ammo Packs/Clips      - ", NumText(r.Get(weapon.ammo_packs)));
      row("Maximum Ammo Per Pack - ", NumText(r.Get(weapon.ammo_per_pack)));
    }
    console.WriteLine();
  }

  row("Armour/Protective - ", r.Get(PlayerRecord::kArmourName) + "/" +
                                  NumText(r.Get(PlayerRecord::kArmourPoints)) + " armour points");
  console.WriteLine();
}

// Works out the access, date and time texts first and then draws the rows from top to bottom. The
// time left is taken from the clock once, so the screen shows the moment it was opened and does
// not count down.
void ShowPersonalStats(pc::Console& console, const gamedata::PlayerOnLine& player,
                       const gamedata::GameConfig& config) {
  const PlayerRecord& r = player.Record();
  const auto row = [&](std::string_view label, const std::string& value) {
    Local(console, kLabelColour, label);
    LocalLine(console, kValueColour, value);
  };

  console.ClearScreen();
  const std::string access = r.Get(PlayerRecord::kSysOpAccess) ? "Yes" : "No";
  const int month = r.Get(PlayerRecord::kLastCallMonth);
  const int day = r.Get(PlayerRecord::kLastCallDay);
  std::string month_text = "None/New Player";
  std::string day_text;
  // A month outside 1 to 12 keeps the "None/New Player" text and the day is then not looked at.
  // The test also protects the index into the month names.
  if (month >= 1 && month <= 12) {
    month_text = kMonthNames[static_cast<std::size_t>(month - 1)];
    // Days are shown with two digits, so 7 becomes "07". A day outside 1 to 31 leaves the text
    // empty and the month stands alone.
    if (day >= 10 && day <= 31) {
      day_text = NumText(day);
    } else if (day >= 1 && day <= 9) {
      day_text = "0" + NumText(day);
    }
  }
  const pc::DateTime now_time = console.GetClock().Now();
  const int now = now_time.hour * 60 + now_time.minute;
  const int end = player.TimeLimitHour() * 60 + player.TimeLimitMinute();
  // A limit at or before the present minute is taken to be tomorrow's. At 23:50 (1430) with a
  // limit of 00:20 (20) this gives 20 + 1440 - 1430 = 30 minutes.
  int remaining = end > now ? end - now : end + kMinutesPerDay - now;
  // This is how a limit that has passed is recognised: ten minutes late comes out as 1430 above
  // and becomes 0, and so does a limit met exactly, which gives 1440. The bound itself counts as
  // too far, so 199 is the largest number shown.
  if (remaining >= kMaxMinutesShown) remaining = 0;

  row("User Configuration Status - ", r.Get(PlayerRecord::kPlayerName));
  console.WriteLine();
  row("   Real Name      - ", r.Get(PlayerRecord::kRealName));
  const std::string area = r.Get(PlayerRecord::kPhoneArea);
  // The area code decides where the number is read from. When it is empty the number comes whole
  // from one field and the home location follows; with three characters it is put together from
  // area, exchange and line. Any other length adds no row.
  if (area.empty()) {
    row("   Phone Number   - ", r.Get(PlayerRecord::kPhoneNumber));
    row("   Home Location  - ", r.Get(PlayerRecord::kHomeLocation));
  } else if (area.size() == 3) {
    // The doubled backslash prints as one, so the parts 555, 555 and 0100 show as [555]\555-0100.
    row("   Phone Number   - ", "[" + area + "]\\" + r.Get(PlayerRecord::kPhoneExchange) + "-" +
                                    r.Get(PlayerRecord::kPhoneLine));
  }
  row("   SysOp Access   - ", access);
  row("   Last Call Date - ", month_text + " " + day_text);
  // The setting picks the wording and the record supplies the count: above 0 the calls left are
  // shown, and 0 means there is no daily limit.
  const int calls_per_day = config.Get(gamedata::GameConfig::kCallsPerDay);
  if (calls_per_day > 0) {
    row("   Calls Left     - ", NumText(r.Get(PlayerRecord::kCallsLeft)) + " Left for Today");
  } else if (calls_per_day == 0) {
    row("   Calls Left     - ", "Unlimited");
  } else {
    // A negative setting has no meaning here; the label stands on a line of
    // its own rather than run into the time limit.
    row("   Calls Left     - ", "");
  }
  // Chooses between plural and singular: 2 and up are "Minutes", while 1 and 0 are "Minute" and
  // are followed by an empty line.
  if (remaining >= 2) {
    row("   Time Limit     - ", NumText(remaining) + " Minutes Remaining");
  } else {
    row("   Time Limit     - ", NumText(remaining) + " Minute Remaining");
    console.WriteLine();
  }
}

void ShowMiscItems(pc::Console& console, const gamedata::PlayerOnLine& player,
                   const gamedata::GameConfig& /*config*/) {
  const PlayerRecord& r = player.Record();
  constexpr auto kItems = PlayerRecord::kMiscItems;

  console.ClearScreen();
  LocalLine(console, kLabelColour, "Miscellaneous Equipment");
  console.WriteLine();
  bool all_zero = true;
  // A first pass over the counts, because the message for an empty-handed player has to be settled
  // before the list is drawn.
  for (int index = kItems.kFirstIndex; index <= kItems.kLastIndex; ++index) {
    if (r.Get(kItems.At(index)) != 0) all_zero = false;
  }
  if (all_zero) LocalLine(console, kValueColour, "No Miscellaneous Items on hand.");
  for (int index = kItems.kFirstIndex; index <= kItems.kLastIndex; ++index) {
    const int count = r.Get(kItems.At(index));
    // Only items the player really holds are listed, so zero and negative counts are passed over.
    if (count <= 0) continue;
    Local(console, kLabelColour, " [");
    Local(console, kValueColour, NumText(count));
    Local(console, kLabelColour, "] ");
    // No colour is set for the name, which keeps the label colour of the bracket before it.
    // Subtracting kFirstIndex turns the record's index into a position in the name table, which
    // starts at 0.
    console.WriteLine(kMiscItemNames[static_cast<std::size_t>(index - kItems.kFirstIndex)]);
  }
  console.WriteLine();
}

}  // namespace door
