#include "termcfg/termcfg_program.h"

#include <string>

#include "gamedata/game_hold.h"
#include "pc/console/keyboard.h"
#include "pc/host/program.h"
#include "pc/base/number.h"

namespace termcfg {
namespace {

// Local console colours of the menu.
constexpr int kTitleColour = 10;    // light green
constexpr int kBracketColour = 1;   // blue, also the main prompt
constexpr int kLetterColour = 11;   // light cyan, also the values
constexpr int kItemColour = 3;      // cyan
constexpr int kInputColour = 15;    // white: prompt dot, answers, "Exit"
constexpr int kQuestionColour = 9;  // light blue

// The small centred dot (F9h) and a blank that end a prompt.
constexpr std::string_view kPromptDot = "\xF9 ";

// Item texts are 38 characters: a blank, the name, blanks up to column 36,
// the dot and a blank.
constexpr std::string_view kPortItem = " Com Port                           \xF9 ";
constexpr std::string_view kBaudItem = " Baud Rate                          \xF9 ";
constexpr std::string_view kRoutinesItem = " Communications Routines            \xF9 ";
static_assert(kPortItem.size() == 38 && kBaudItem.size() == 38 && kRoutinesItem.size() == 38);

void WriteMenuLine(pc::Console& console, char letter, std::string_view item, const std::string& value) {
  console.SetTextColor(kBracketColour);
  console.Write("  [");
  console.SetTextColor(kLetterColour);
  console.Write(std::string_view(&letter, 1));
  console.SetTextColor(kBracketColour);
  console.Write("]");
  console.SetTextColor(kItemColour);
  console.Write(item);
  console.SetTextColor(kLetterColour);
  console.WriteLine(value);
}

void ShowMenu(pc::Console& console, const TermConfig& config) {
  console.ClearScreen();
  console.WriteLine();
  console.SetTextColor(kTitleColour);
  console.WriteLine("Zorvane Ansi/Avatar Term Configuration");
  console.WriteLine();
  WriteMenuLine(console, 'A', kPortItem, "Com Port " + std::to_string(config.port));
  WriteMenuLine(console, 'B', kBaudItem, std::to_string(config.baud) + " Baud");
  WriteMenuLine(console, 'C', kRoutinesItem,
                config.use_fossil_routines ? "Fossil Routines" : "Internal Com Routines");
  console.WriteLine();
  console.SetTextColor(kBracketColour);
  console.Write("Zrv Term Config ");
  console.SetTextColor(kInputColour);
  console.Write(kPromptDot);
}

// The chosen item's heading, then its question; the answer is typed in white.
void AskQuestion(pc::Console& console, std::string_view heading, std::string_view question) {
  console.WriteLine(heading);
  console.WriteLine();
  console.SetTextColor(kQuestionColour);
  console.Write(question);
  console.Write(kPromptDot);
  console.SetTextColor(kInputColour);
}

// Waits at the main prompt for Enter, "A", "B" or "C"; every other key is
// dropped without echo.
std::uint8_t ReadMenuChoice(pc::Console& console) {
  for (;;) {
    const std::uint8_t key = pc::ReadCapitalKey(console);
    if (key == pc::kKeyEnter || key == 'A' || key == 'B' || key == 'C') return key;
  }
}

bool ReadRoutinesAnswer(pc::Console& console) {
  console.WriteLine("Routines");
  console.WriteLine();
  console.SetTextColor(kQuestionColour);
  console.WriteLine(" [C] Internal Communication Routines");
  console.WriteLine(" [F] Fossil Driver Routines");
  console.WriteLine();
  console.Write("Use which routines? ");
  console.Write(kPromptDot);
  console.SetTextColor(kInputColour);
  for (;;) {
    switch (pc::ReadCapitalKey(console)) {
      case 'C': return false;
      case 'F': return true;
      default: break;
    }
  }
}

}  // namespace

std::uint8_t PortFromInput(std::string_view line) {
  const auto port = static_cast<std::int16_t>(pc::ParseWholeNumber(line) & 0xFFFF);
  if (port <= 0 || port >= 5) return 1;
  return static_cast<std::uint8_t>(port);
}

std::int32_t BaudFromInput(std::string_view line) {
  const std::int32_t baud = pc::ParseWholeNumber(line);
  return baud <= 0 ? 0 : baud;
}

int RunTermcfg(pc::Dos& dos, pc::Console& console) {
  // The settings file is this program's alone while the menu is up.
  gamedata::GameHold hold(dos, pc::LockMode::kExclusive);
  for (const std::string& note : hold.Notes()) pc::WriteHostLine(console, note);
  TermConfigFile file(dos);
  TermConfig config = file.Open();
  for (;;) {
    file.Write(config);
    ShowMenu(console, config);
    switch (ReadMenuChoice(console)) {
      case 'A':
        AskQuestion(console, "Com Port", "Enter in the Com Port to Use (1-4) ");
        config.port = PortFromInput(console.ReadLine());
        break;
      case 'B':
        AskQuestion(console, "Baud Rate", "Enter in your Baud Rate/Fastest Speed ");
        config.baud = BaudFromInput(console.ReadLine());
        break;
      case 'C':
        config.use_fossil_routines = ReadRoutinesAnswer(console);
        break;
      default:  // Enter
        console.WriteLine("Exit");
        return 0;
    }
  }
}

}  // namespace termcfg
