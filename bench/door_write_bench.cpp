// Plain text through DoorWrite to the local screen, as the kit's programs
// run it (LocalOnly: nothing goes to the line). Reports bytes per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "door/door.h"
#include "door/output.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/console_backend.h"
#include "pc/dos/dos.h"
#include "pc/machine/serial_machine.h"

namespace {

// A display that shows nothing: what is measured is the door and the local
// screen (interpreter and video memory), not a terminal or a transcript.
class NoDisplay final : public pc::Display {
 public:
  void Attach(pc::ScreenModel&) override {}
  void Show() override {}
  void Bell() override {}
  void Finish() override {}
  pc::Viewer PictureViewer() const override { return pc::Viewer::kPerson; }
};

enum class Picture { kNone, kMemoryTranscript };

std::unique_ptr<pc::Console> MakeConsole(Picture picture, pc::Clock& clock) {
  if (picture == Picture::kMemoryTranscript) return pc::Console::ForTest("", clock);
  auto backend = std::make_unique<pc::ConsoleBackend>();
  backend->keys = pc::MakeStringKeySource("");
  backend->display = std::make_unique<NoDisplay>();
  return std::make_unique<pc::Console>(std::move(backend), clock);
}

struct LocalDoor {
  explicit LocalDoor(Picture picture = Picture::kNone)
      : console(MakeConsole(picture, clock)),
        dos(pc::DriveTable::Parse("C=" + std::filesystem::temp_directory_path().string()),
            std::filesystem::temp_directory_path()),
        player(dos),
        door(door::DoorPlatform{*console, clock, dos, serial}, config, player) {
    door.Screen().ScreenInit();
    door.State().SetCallerOnLine(false);
  }

  pc::ManualClock clock;
  std::unique_ptr<pc::Console> console;
  pc::Dos dos;
  pc::SerialMachine serial;
  gamedata::GameConfig config;
  gamedata::PlayerOnLine player;
  door::Door door;
};

std::string PlainText(std::size_t length) {
  const std::string words = "The quick brown fox jumps over the lazy dog; ";
  std::string text;
  while (text.size() < length) text += words;
  return text.substr(0, length);
}

// Full 255-character texts, the longest one DoorWrite takes (colour on or
// off: off sets the local colour on every call).
void BM_DoorWritePlain(benchmark::State& state) {
  LocalDoor local;
  local.door.State().SetColour(state.range(0) != 0, false);
  const std::string text = PlainText(door::DoorOutput::kMaxTextLength);
  for (auto _ : state) local.door.Output().DoorWrite(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DoorWritePlain)->Arg(1)->Arg(0)->ArgName("ansi");

// Screen lines as the programs write them: a colour change, 70 characters,
// CR LF (the screen scrolls on every line once it is full).
void BM_DoorWriteLines(benchmark::State& state) {
  LocalDoor local;
  local.door.State().SetColour(true, false);
  door::DoorOutput& output = local.door.Output();
  const std::string line = output.ColorSeq(42) + PlainText(70);
  for (auto _ : state) output.DoorWriteLine(line);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (line.size() + 2)));
}
BENCHMARK(BM_DoorWriteLines);

// The same texts with the test console, which keeps every row that scrolls
// off as UTF-8 text in memory (the cost of the transcript, for comparison).
void BM_DoorWritePlainWithTranscript(benchmark::State& state) {
  LocalDoor local(Picture::kMemoryTranscript);
  local.door.State().SetColour(true, false);
  const std::string text = PlainText(door::DoorOutput::kMaxTextLength);
  for (auto _ : state) local.door.Output().DoorWrite(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DoorWritePlainWithTranscript);

}  // namespace
