// The online SysOp functions (Alt-E): a password-protected menu on the local
// console that acts on the player on line. While it is open the line is held
// for the local console (LocalOnly on, LocalSilent off); the caller sees only
// "Please Wait a sec" before and "Continuing..." after, and the caller's flags
// come back on every way out.
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "door/eternal_limbo.h"
#include "door/sysop_controls.h"
#include "pc/base/number.h"
#include "pc/console/keyboard.h"

namespace door {

namespace {

using gamedata::PlayerRecord;

enum class SysOpFunction : std::uint8_t { kCallsLeft, kEternalLimbo, kZap, kExit };

struct MenuEntry {
  char key = ' ';
  std::string_view text;
  std::string_view identifier;  // written when chosen
  SysOpFunction function = SysOpFunction::kExit;
};

constexpr std::array<MenuEntry, 4> kMenu{{
    {'A', "Calls Left Today", "CallsLeft", SysOpFunction::kCallsLeft},
    {'B', "LogOff/End Session in \"Eternal Limbo\"", "LogOff/EndSession", SysOpFunction::kEternalLimbo},
    {'C', "Instantaneous Zap to Complex", "ZAPtoComplex", SysOpFunction::kZap},
    {'*', "Exit the Online Sysop Functions", "ExitSysOpFunc", SysOpFunction::kExit},
}};

constexpr std::uint8_t kEnter = 0x0D;
constexpr std::size_t kPasswordLength = 80;

// Zap's mark.
constexpr std::uint16_t kZapToComplex = 20001;

constexpr std::uint8_t Capital(std::uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

const MenuEntry* FindEntry(std::uint8_t key) {
  if (key == kEnter) key = '*';
  for (const MenuEntry& entry : kMenu) {
    if (static_cast<std::uint8_t>(entry.key) == key) return &entry;
  }
  return nullptr;
}

// Holds the line for the local console while the functions are open (LocalOnly
// on, LocalSilent off). Every way back puts the two flags back as they were
// on entry. The ways that end the call (Eternal Limbo, a hang-up key in the
// password prompt) give the line back with the caller's own flags, kept by
// the outermost holder in case the SysOp opened the functions again from the
// prompt.
class LineHeldForConsole {
 public:
  LineHeldForConsole(DoorFlags& flags, std::optional<DoorFlags>& caller_flags)
      : flags_(flags), caller_flags_(caller_flags), saved_(flags), outermost_(!caller_flags) {
    if (outermost_) caller_flags_ = saved_;
    flags_.LocalSilent = false;
    flags_.LocalOnly = true;
  }
  ~LineHeldForConsole() { GiveBack(); }
  LineHeldForConsole(const LineHeldForConsole&) = delete;
  LineHeldForConsole& operator=(const LineHeldForConsole&) = delete;
  void GiveBack() {
    flags_.LocalOnly = saved_.LocalOnly;
    flags_.LocalSilent = saved_.LocalSilent;
    if (outermost_) caller_flags_.reset();
  }

 private:
  DoorFlags& flags_;
  std::optional<DoorFlags>& caller_flags_;
  DoorFlags saved_;
  bool outermost_;
};

}  // namespace

std::int16_t CallsLeftFromText(std::string_view text) {
  const std::int32_t value = pc::ParseWholeNumber(text);
  // The record keeps a 16-bit count: a number beyond it is taken as nothing.
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    return 0;
  }
  return static_cast<std::int16_t>(value);
}

void SysOpControls::RestoreCallerFlags() {
  if (!caller_flags_) return;
  parts_.flags.LocalOnly = caller_flags_->LocalOnly;
  parts_.flags.LocalSilent = caller_flags_->LocalSilent;
}

void SysOpControls::ContinueToCaller() {
  DoorOutput& out = parts_.output;
  out.DoorNewLine();
  out.DoorWriteLine(out.ColorSeq(ColourCode::kYellow) + "Continuing...");
  out.DoorNewLine();
}

void SysOpControls::DrawSysOpMenu() {
  pc::Console& console = parts_.console;
  const bool calls_limited = parts_.config.Get(gamedata::GameConfig::kCallsPerDay) > 0;
  console.ClearScreen();
  LocalLine(LocalColour::kBlue, "Online SysOp Functions");
  console.WriteLine();
  for (const MenuEntry& entry : kMenu) {
    if (entry.function == SysOpFunction::kCallsLeft && !calls_limited) continue;
    Local(LocalColour::kBlue, "  [");
    Local(LocalColour::kLightCyan, std::string(1, entry.key));
    Local(LocalColour::kBlue, "] ");
    LocalLine(LocalColour::kCyan, entry.text);
  }
  console.WriteLine();
  Local(LocalColour::kBlue, "Online SysOp Functions ");
  Local(LocalColour::kWhite, "\xF9 ");
}

void SysOpControls::ChangeCallsLeft() {
  pc::Console& console = parts_.console;
  auto& record = parts_.player.Record();
  LocalLine(LocalColour::kLightBlue, "");
  Local(LocalColour::kLightBlue, "Current Calls Left Today - ");
  LocalLine(LocalColour::kWhite, NumText(record.Get(PlayerRecord::kCallsLeft)));
  Local(LocalColour::kLightBlue, "    New Calls Left Today - ");
  parts_.console.SetTextColor(LocalColour::kWhite);
  record.Set(PlayerRecord::kCallsLeft, CallsLeftFromText(console.ReadLine()));
}

void SysOpControls::ParkInEternalLimbo() {
  gamedata::PlayerOnLine& player = parts_.player;
  ParkInLimbo(player.Record());
  player.SavePlayerRecord();
  RestoreCallerFlags();
  parts_.visit.ReturnToBbsAndEnd();
}

void SysOpControls::OnlineSysOpFunctions() {
  DoorOutput& out = parts_.output;
  pc::Console& console = parts_.console;
  auto& record = parts_.player.Record();

  out.DoorNewLine();
  out.DoorNewLine();
  out.DoorWriteLine(out.ColorSeq(ColourCode::kLightRed) + "Please Wait a sec " + record.Get(PlayerRecord::kPlayerName) + "...");

  console.ClearScreen();
  LineHeldForConsole held(parts_.flags, caller_flags_);

  console.WriteLine();
  Local(LocalColour::kGreen, "Enter SysOp Password ");
  Local(LocalColour::kWhite, "\xF9 ");
  std::string typed = parts_.input.ReadMasked();
  if (typed.size() > kPasswordLength) typed.resize(kPasswordLength);
  if (UpperText(typed) != UpperText(parts_.config.Get(gamedata::GameConfig::kSysOpPassword))) {
    console.WriteLine();
    LocalLine(LocalColour::kLightRed, "Incorrect Password.");
    held.GiveBack();
    ContinueToCaller();
    return;
  }

  const bool calls_limited = parts_.config.Get(gamedata::GameConfig::kCallsPerDay) > 0;
  for (;;) {
    DrawSysOpMenu();
    const MenuEntry* choice = nullptr;
    while (choice == nullptr) {
      const pc::Key key = console.ReadKey();
      if (key.IsExtended()) continue;  // a function or cursor key chooses nothing
      choice = FindEntry(Capital(key.Char()));
    }
    if (choice->function == SysOpFunction::kCallsLeft && !calls_limited) continue;
    LocalLine(LocalColour::kWhite, choice->identifier);
    switch (choice->function) {
      case SysOpFunction::kCallsLeft: ChangeCallsLeft(); break;
      case SysOpFunction::kEternalLimbo: ParkInEternalLimbo();
      case SysOpFunction::kZap:
        record.Set(PlayerRecord::kWord379, kZapToComplex);
        held.GiveBack();
        ContinueToCaller();
        return;
      case SysOpFunction::kExit:
        held.GiveBack();
        ContinueToCaller();
        return;
    }
  }
}

}  // namespace door
