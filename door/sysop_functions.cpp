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

#include "door/key_input.h"
#include "door/output.h"
#include "door/serial_line.h"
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

// Where Eternal Limbo leaves a player, and Zap's mark.
constexpr std::int16_t kEternalLimboLocation = 200;
constexpr std::int16_t kEternalLimboPosition = 5;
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
  door_.flags.LocalOnly = caller_flags_->LocalOnly;
  door_.flags.LocalSilent = caller_flags_->LocalSilent;
}

void SysOpControls::ContinueToCaller() {
  DoorOutput& out = door_.Output();
  out.DoorNewLine();
  out.DoorWriteLine(out.ColorSeq(43) + "Continuing...");
  out.DoorNewLine();
}

void SysOpControls::DrawSysOpMenu() {
  pc::Console& console = door_.Console();
  const bool calls_limited = door_.Config().Get(gamedata::GameConfig::kCallsPerDay) > 0;
  console.ClearScreen();
  LocalLine(1, "Online SysOp Functions");
  console.WriteLine();
  for (const MenuEntry& entry : kMenu) {
    if (entry.function == SysOpFunction::kCallsLeft && !calls_limited) continue;
    Local(1, "  [");
    Local(11, std::string(1, entry.key));
    Local(1, "] ");
    LocalLine(3, entry.text);
  }
  console.WriteLine();
  Local(1, "Online SysOp Functions ");
  Local(15, "\xF9 ");
}

void SysOpControls::ChangeCallsLeft() {
  pc::Console& console = door_.Console();
  auto& record = door_.Player().Record();
  LocalLine(9, "");
  Local(9, "Current Calls Left Today - ");
  LocalLine(15, NumText(record.Get(PlayerRecord::kCallsLeft)));
  Local(9, "    New Calls Left Today - ");
  door_.SetLocalColor(15);
  record.Set(PlayerRecord::kCallsLeft, CallsLeftFromText(console.ReadLine()));
}

void SysOpControls::ParkInEternalLimbo() {
  auto& player = door_.Player();
  auto& record = player.Record();
  record.Set(PlayerRecord::kByte378, std::uint8_t{0});
  record.Set(PlayerRecord::kByte356, std::uint8_t{1});
  record.Set(PlayerRecord::kByte4, std::uint8_t{0});
  record.Set(PlayerRecord::kWord379, std::uint16_t{0});
  record.Set(PlayerRecord::kLocation, kEternalLimboLocation);
  record.Set(PlayerRecord::kPosX, kEternalLimboPosition);
  record.Set(PlayerRecord::kPosY, kEternalLimboPosition);
  player.SavePlayerRecord();
  RestoreCallerFlags();
  door_.Line().ReturnToBbs();
  door_.EndProgram();
}

void SysOpControls::OnlineSysOpFunctions() {
  DoorOutput& out = door_.Output();
  pc::Console& console = door_.Console();
  auto& record = door_.Player().Record();

  out.DoorNewLine();
  out.DoorNewLine();
  out.DoorWriteLine(out.ColorSeq(41) + "Please Wait a sec " + record.Get(PlayerRecord::kPlayerName) + "...");

  console.ClearScreen();
  // Every way back puts the two flags back as they were on entry. The ways
  // that end the call (Eternal Limbo, a hang-up key in the password prompt)
  // give the line back with the caller's own flags, kept by the outermost
  // call in case the SysOp opened the functions again from the prompt.
  class LineHeldForConsole {
   public:
    LineHeldForConsole(Door& door, std::optional<DoorFlags>& caller_flags)
        : door_(door), caller_flags_(caller_flags), saved_(door.flags), outermost_(!caller_flags) {
      if (outermost_) caller_flags_ = saved_;
      door_.flags.LocalSilent = false;
      door_.flags.LocalOnly = true;
    }
    ~LineHeldForConsole() { GiveBack(); }
    LineHeldForConsole(const LineHeldForConsole&) = delete;
    LineHeldForConsole& operator=(const LineHeldForConsole&) = delete;
    void GiveBack() {
      door_.flags.LocalOnly = saved_.LocalOnly;
      door_.flags.LocalSilent = saved_.LocalSilent;
      if (outermost_) caller_flags_.reset();
    }

   private:
    Door& door_;
    std::optional<DoorFlags>& caller_flags_;
    DoorFlags saved_;
    bool outermost_;
  } held(door_, caller_flags_);

  console.WriteLine();
  Local(2, "Enter SysOp Password ");
  Local(15, "\xF9 ");
  std::string typed = door_.Input().ReadMasked();
  if (typed.size() > kPasswordLength) typed.resize(kPasswordLength);
  if (UpperText(typed) != UpperText(door_.Config().Get(gamedata::GameConfig::kSysOpPassword))) {
    console.WriteLine();
    LocalLine(12, "Incorrect Password.");
    held.GiveBack();
    ContinueToCaller();
    return;
  }

  const bool calls_limited = door_.Config().Get(gamedata::GameConfig::kCallsPerDay) > 0;
  for (;;) {
    DrawSysOpMenu();
    const MenuEntry* choice = nullptr;
    while (choice == nullptr) {
      const pc::Key key = console.ReadKey();
      if (key.IsExtended()) continue;  // a function or cursor key chooses nothing
      choice = FindEntry(Capital(key.Char()));
    }
    if (choice->function == SysOpFunction::kCallsLeft && !calls_limited) continue;
    LocalLine(15, choice->identifier);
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
