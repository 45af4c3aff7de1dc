// Feeds arbitrary bytes to the ANSI/AVATAR interpreter on an 80×25 screen.
// Invariants: the cursor never leaves the screen and the CRT registers agree
// with the BIOS word after every call; the bytes give the same screen whether
// they arrive in one Write, one byte at a time, or in pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pc/base/clock.h"
#include "pc/console/screen_model.h"
#include "pc/console/speaker.h"
#include "screen/ansi_screen.h"

namespace {

class SilentSpeaker final : public pc::Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
  void BiosBeep() override {}
};

struct Rig {
  Rig() { interp.ScreenInit(); }
  pc::ScreenModel model;
  SilentSpeaker speaker;
  pc::ManualClock clock;
  screen::AnsiScreen interp{model, speaker, clock};
};

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckCursor(const Rig& rig) {
  const int col = rig.model.CursorColumn();
  const int row = rig.model.CursorRow();
  Require(col >= 0 && col < pc::ScreenModel::kColumns);
  Require(row >= 0 && row < pc::ScreenModel::kRows);
  Require(rig.model.HardwareCursor() == row * pc::ScreenModel::kColumns + col);
  Require(rig.interp.ScreenColumn() == col + 1 && rig.interp.ScreenRow() == row + 1);
}

bool SameScreen(const Rig& a, const Rig& b) {
  return a.model.Video() == b.model.Video() && a.model.BiosCursor() == b.model.BiosCursor() &&
         a.model.TextAttr() == b.model.TextAttr() && a.interp.State() == b.interp.State() &&
         a.interp.Reversed() == b.interp.Reversed() && a.clock.SleptMs() == b.clock.SleptMs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  Rig whole;
  whole.interp.Write(bytes);
  CheckCursor(whole);

  Rig bytewise;
  for (std::uint8_t ch : bytes) {
    bytewise.interp.ScreenPutChar(ch);
    CheckCursor(bytewise);
  }
  Require(SameScreen(whole, bytewise));

  // Pieces whose lengths come from the data itself.
  Rig pieces;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = 1 + data[at] % 17;
    const auto piece = bytes.subspan(at, std::min(length, size - at));
    pieces.interp.Write(piece);
    CheckCursor(pieces);
    at += piece.size();
  }
  Require(SameScreen(whole, pieces));
  return 0;
}
