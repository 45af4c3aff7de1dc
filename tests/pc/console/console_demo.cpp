// A small program on the host console, for the tests that run it in a real
// terminal: coloured text, a CP437 glyph, single keys, a line with editing.
// "ioerror" as the argument ends it with an I/O error report instead;
// "scroll" writes 30 numbered lines (each with a second number at column 41
// and a third at column 71) and a prompt that reaches column 70, waits for a
// key and ends with the cursor on the bottom row; "corner" fills the last two
// cells of the bottom row ("LR") under a first row "Top row" and waits for a
// key.
#include <cstdio>
#include <string>

#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/base/io_error.h"
#include "pc/host/program.h"

namespace {

constexpr char kDot[] = "\xF9 ";

std::string Hex(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

int Scroll(pc::Console& console) {
  console.ClearScreen();
  for (int line = 1; line <= 30; ++line) {
    std::string text = "Line " + std::to_string(line);
    text.resize(40, ' ');
    text += "mid " + std::to_string(line);
    text.resize(70, ' ');
    console.WriteLine(text + "end " + std::to_string(line));
  }
  console.Write(std::string(64, '.') + "Key? ");
  console.ReadKey();
  console.WriteLine("Key");
  console.WriteLine("End of the demo.");
  return 0;
}

int Corner(pc::Console& console) {
  console.ClearScreen();
  console.WriteLine("Top row");
  // Put into video memory: the teletype would scroll past the last cell.
  console.Screen().PutCell(78, 24, 'L', 0x1E);
  console.Screen().PutCell(79, 24, 'R', 0x4F);
  console.ReadKey();
  return 0;
}

int Demo(pc::Console& console, const std::string& mode) {
  if (mode == "scroll") return Scroll(console);
  if (mode == "corner") return Corner(console);
  console.ClearScreen();
  console.SetTextColor(10);
  console.WriteLine("Zorvane Console Demo");
  console.SetTextColor(12);
  console.Write("Bright red ");
  console.SetTextColor(1);
  console.WriteLine("and blue");
  console.SetTextColor(7);
  if (mode == "ioerror") {
    throw pc::IoError(pc::DosError::kAccessDenied, "C:\\DATA\\USERS.DAT", "/srv/game/DATA/Users.Dat",
                      "Permission denied");
  }
  for (int i = 0; i < 3; ++i) {
    console.Write(std::string("Key? ") + kDot);
    const pc::Key key = console.ReadKey();
    const std::string shown =
        key.IsExtended() ? "00 " + Hex(static_cast<std::uint8_t>(key.Scan())) : Hex(key.Char());
    console.WriteLine("Key " + shown);
  }
  console.Write(std::string("Name ") + kDot);
  const std::string name = console.ReadLine();
  console.SetTextColor(14);
  console.WriteLine("Hello, " + name + ".");
  console.SetTextColor(15);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pc::SystemClock clock;
  auto console = pc::Console::ForHost(clock);
  const std::string mode = argc > 1 ? argv[1] : "";
  return pc::RunProgram(*console, [&] { return Demo(*console, mode); });
}
