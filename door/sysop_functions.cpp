// The online SysOp functions: the password, the menu and its functions.
#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "door/eternal_limbo.h"
#include "door/local_screens.h"
#include "door/sysop_functions.h"
#include "pc/base/number.h"
#include "pc/console/keyboard.h"

namespace door {

namespace {

using gamedata::PlayerRecord;

enum class SysOpFunction : std::uint8_t { kCallsLeft, kEternalLimbo, kZap, kExit };

// One table row serves both DrawSysOpMenu, which prints key and text, and Run, which echoes the
// identifier and switches on the function.
struct MenuEntry {
  char key = ' ';
  std::string_view text;
  std::string_view identifier;  // written when chosen
  SysOpFunction function = SysOpFunction::kExit;
};

// Keys must be capitals, because Run capitalises a key before looking it up. The '*' row must
// stay, since FindEntry turns Enter into '*'.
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

// Shifts only a to z, so 'b' (0x62) becomes 0x62 - 0x61 + 0x41 = 0x42, 'B'; every other byte comes
// back unchanged.
constexpr std::uint8_t Capital(std::uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

// Expects a key already passed through Capital. Null means no row matches, and Run then reads
// another key; otherwise the pointer is into the constant table and stays valid.
const MenuEntry* FindEntry(std::uint8_t key) {
  if (key == kEnter) key = '*';
  for (const MenuEntry& entry : kMenu) {
    if (static_cast<std::uint8_t>(entry.key) == key) return &entry;
  }
  return nullptr;
}

// Holds the line for the local console while the functions are open. Every
// way back puts LocalOnly and LocalSilent back as they were on entry; the
// ways that end the call (Eternal Limbo, a hang-up key in the password
// prompt) give the line back with the caller's own flags, kept by the door
// state's outermost hold in case the SysOp opened the functions again from
// the prompt.
class LineHeldForConsole {
 public:
  explicit LineHeldForConsole(ConsoleLineHold hold) : hold_(hold), found_(hold_.Hold()) {}
  ~LineHeldForConsole() { GiveBack(); }
  LineHeldForConsole(const LineHeldForConsole&) = delete;
  LineHeldForConsole& operator=(const LineHeldForConsole&) = delete;
  void GiveBack() {
    // Run gives the line back by hand and the destructor calls this again on the way out; the flag
    // keeps the second call from releasing twice.
    if (given_back_) return;
    given_back_ = true;
    hold_.Release(found_);
  }

 private:
  // Must stay declared before found_: members are initialised in this order, and found_ is filled
  // by calling Hold on hold_.
  ConsoleLineHold hold_;
  DoorFlags found_;
  bool given_back_ = false;
};

}  // namespace

std::int16_t CallsLeftFromText(std::string_view text) {
  // The wider result is range-checked before it is narrowed: "32767" is kept, while "32768" gives
  // 0 instead of wrapping to -32768.
  const std::int32_t value = pc::ParseWholeNumber(text);
  // The record keeps a 16-bit count: a number beyond it is taken as nothing.
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    return 0;
  }
  return static_cast<std::int16_t>(value);
}

void SysOpFunctions::ContinueToCaller() {
  DoorOutput& out = parts_.output;
  out.DoorNewLine();
  out.DoorWriteLine(out.ColorSeq(ColourCode::kYellow) + "Continuing...");
  out.DoorNewLine();
}

void SysOpFunctions::DrawSysOpMenu() {
  pc::Console& console = parts_.console;
  const bool calls_limited = parts_.config.Get(gamedata::GameConfig::kCallsPerDay) > 0;
  console.ClearScreen();
  LocalLine(console, LocalColour::kBlue, "Online SysOp Functions");
  console.WriteLine();
  for (const MenuEntry& entry : kMenu) {
    // Leaves out the row when CallsPerDay is 0 or less. FindEntry still matches its key, so Run
    // makes the same test.
    if (entry.function == SysOpFunction::kCallsLeft && !calls_limited) continue;
    Local(console, LocalColour::kBlue, "  [");
    Local(console, LocalColour::kLightCyan, std::string(1, entry.key));
    Local(console, LocalColour::kBlue, "] ");
    LocalLine(console, LocalColour::kCyan, entry.text);
  }
  console.WriteLine();
  Local(console, LocalColour::kBlue, "Online SysOp Functions ");
  Local(console, LocalColour::kWhite, "\xF9 ");
}

void SysOpFunctions::ChangeCallsLeft() {
  pc::Console& console = parts_.console;
  auto& record = parts_.player.Record();
  LocalLine(console, LocalColour::kLightBlue, "");
  Local(console, LocalColour::kLightBlue, "Current Calls Left Today - ");
  LocalLine(console, LocalColour::kWhite, NumText(record.Get(PlayerRecord::kCallsLeft)));
  Local(console, LocalColour::kLightBlue, "    New Calls Left Today - ");
  parts_.console.SetTextColor(LocalColour::kWhite);
  // Overwrites the count at once, with no way to cancel: refused text stores 0. Only the record in
  // memory changes here; nothing is saved.
  record.Set(PlayerRecord::kCallsLeft, CallsLeftFromText(console.ReadLine()));
}

void SysOpFunctions::ParkInEternalLimbo() {
  gamedata::PlayerOnLine& player = parts_.player;
  // The order matters: the record is parked before it is saved, and the caller's flags return
  // before the visit ends, because ReturnToBbs reads LocalOnly to choose between goodbye, hang-up
  // and silence.
  ParkInLimbo(player.Record());
  player.SavePlayerRecord();
  parts_.line_hold.GiveBackToCaller();
  parts_.visit.ReturnToBbsAndEnd();
}

void SysOpFunctions::Run(KeySource& keys) {
  DoorOutput& out = parts_.output;
  pc::Console& console = parts_.console;
  auto& record = parts_.player.Record();

  out.DoorNewLine();
  out.DoorNewLine();
  out.DoorWriteLine(out.ColorSeq(ColourCode::kLightRed) + "Please Wait a sec " + record.Get(PlayerRecord::kPlayerName) + "...");

  console.ClearScreen();
  // Taken after the "Please Wait" line, which would otherwise not reach the caller, and before the
  // password prompt, which must stay on the local console.
  LineHeldForConsole held(parts_.line_hold);

  console.WriteLine();
  Local(console, LocalColour::kGreen, "Enter SysOp Password ");
  Local(console, LocalColour::kWhite, "\xF9 ");
  std::string typed = keys.ReadMasked();
  // Only the first 80 characters count, and both sides are put in capitals, so case makes no
  // difference.
  if (typed.size() > kPasswordLength) typed.resize(kPasswordLength);
  if (UpperText(typed) != UpperText(parts_.config.Get(gamedata::GameConfig::kSysOpPassword))) {
    console.WriteLine();
    LocalLine(console, LocalColour::kLightRed, "Incorrect Password.");
    // Released before ContinueToCaller, whose text goes through the door output and must reach the
    // caller; the destructor would run too late for that.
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
    // The hidden row was chosen: nothing is echoed or changed, and the menu is drawn again.
    if (choice->function == SysOpFunction::kCallsLeft && !calls_limited) continue;
    LocalLine(console, LocalColour::kWhite, choice->identifier);
    switch (choice->function) {
      case SysOpFunction::kCallsLeft: ChangeCallsLeft(); break;
      // Needs no break: ParkInEternalLimbo is [[noreturn]], so control cannot run on into the zap
      // case.
      case SysOpFunction::kEternalLimbo: ParkInEternalLimbo();
      case SysOpFunction::kZap:
        // Only sets the mark in the record, then leaves the same way as Exit.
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
