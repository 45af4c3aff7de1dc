// The local ANSI/AVATAR interpreter: draws what the door sends to the caller
// on the SysOp's 80×25 text screen.
//
// Ordinary characters and CR, LF, BS and the BIOS beep go through the
// screen model's teletype (glyphs with the current text attribute, wrap at
// the window's edge, scroll at its bottom); clearing and line
// insertion/deletion use the model's window operations.
//
// Departures from the DOS original: every cursor position is kept on the
// screen (a move past an edge stops at the edge, a column or row of 0 counts
// as 1), so nothing is ever written outside video memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/base/clock.h"
#include "pc/console/screen_model.h"
#include "pc/console/speaker.h"
#include "pc/console/teletype.h"

namespace screen {

// Where the interpreter is inside a sequence (the state numbers 0-8).
enum class InterpState : std::uint8_t {
  kGround = 0,         // text
  kEscape = 1,         // after ESC
  kParameters = 2,     // after ESC [
  kAvatarCommand = 3,  // after 16h
  kRepeatChar = 4,     // after 19h
  kAvatarAttr = 5,     // after 16h 01h
  kLocateRow = 6,      // after 16h 08h
  kLocateColumn = 7,   // after 16h 08h row
  kRepeatCount = 8,    // after 19h char
};

class AnsiScreen {
 public:
  static constexpr int kMaxParameters = 5;

  AnsiScreen(pc::ScreenModel& model, pc::Speaker& speaker, pc::Clock& clock);

  // Program start: the video segment is set and the interpreter is back in
  // its start state (ground, no parameters, reverse off, nothing saved).
  void ScreenInit();
  // Feeds one byte to the interpreter.
  void ScreenPutChar(std::uint8_t ch);
  // Feeds many bytes; the same as ScreenPutChar for each, but runs of plain
  // glyphs and the parameters of ESC [ sequences are taken in tight loops.
  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view bytes);
  // Draws one byte with teletype rules (BEL, BS, CR, LF act), no escapes.
  void ScreenRawChar(std::uint8_t ch);
  // Places the cursor (1-based); positions off the screen stop at its edge.
  void ScreenMoveTo(int column, int row);
  int ScreenColumn() const { return model_.CursorColumn() + 1; }
  int ScreenRow() const { return model_.CursorRow() + 1; }

  // Inspection for tests and tools.
  InterpState State() const { return state_; }
  bool Reversed() const { return reversed_; }
  std::uint16_t VideoSegment() const { return video_segment_; }

 private:
  // One row of a state's table: bytes first..last do action, then the state
  // becomes next (kKeep: as the action left it).
  using Action = void (AnsiScreen::*)(std::uint8_t);
  struct Transition;
  struct Dispatch;
  struct StateTables;
  static const StateTables kTables;
  static constexpr StateTables BuildTables();
  static constexpr bool SequencesAsReadInLine(const StateTables& tables);

  std::uint8_t Attr() const { return model_.TextAttr(); }
  void SetAttr(std::uint8_t attr) { model_.SetTextAttr(attr); }
  // The first parameter as a count: 0 (or absent) means 1.
  int CountParameter() const { return parameters_[0] == 0 ? 1 : parameters_[0]; }
  using GlyphSet = pc::Teletype::GlyphSet;
  // Reads parameters up to and including the final byte; returns bytes used.
  std::size_t ReadParameters(std::span<const std::uint8_t> bytes);

  // Actions of the state tables.
  void Ignore(std::uint8_t ch);
  void Draw(std::uint8_t ch);
  void Tone(std::uint8_t ch);
  void Tab(std::uint8_t ch);
  void ClearScreen(std::uint8_t ch);
  void EnterAvatar(std::uint8_t ch);
  void EnterRepeat(std::uint8_t ch);
  void AsInGround(std::uint8_t ch);
  void StartParameters(std::uint8_t ch);
  void NextParameter(std::uint8_t ch);
  void AddDigit(std::uint8_t ch);
  void FinalByte(std::uint8_t ch);
  void AvatarCommand(std::uint8_t ch);
  void SetRepeatChar(std::uint8_t ch);
  void SetAvatarAttr(std::uint8_t ch);
  void SaveLocateRow(std::uint8_t ch);
  void LocateColumn(std::uint8_t ch);
  void RepeatDraw(std::uint8_t ch);

  // Final bytes of ESC [ sequences.
  void CursorUp(std::uint8_t ch);
  void CursorDown(std::uint8_t ch);
  void CursorRight(std::uint8_t ch);
  void CursorLeft(std::uint8_t ch);
  void CursorPosition(std::uint8_t ch);
  void EraseDisplay(std::uint8_t ch);
  void EraseLine(std::uint8_t ch);
  void InsertLine(std::uint8_t ch);
  void DeleteLine(std::uint8_t ch);
  void SelectGraphicRendition(std::uint8_t ch);
  void SaveCursor(std::uint8_t ch);
  void RestoreCursor(std::uint8_t ch);

  // AVATAR commands 01h-08h.
  void AvatarAttrPrefix(std::uint8_t ch);
  void AvatarBlink(std::uint8_t ch);
  void AvatarUp(std::uint8_t ch);
  void AvatarDown(std::uint8_t ch);
  void AvatarLeft(std::uint8_t ch);
  void AvatarRight(std::uint8_t ch);
  void AvatarClearToEndOfLine(std::uint8_t ch);

  pc::ScreenModel& model_;
  pc::Speaker& speaker_;
  pc::Clock& clock_;
  pc::Teletype teletype_;

  InterpState state_ = InterpState::kGround;
  std::array<std::int16_t, kMaxParameters> parameters_{};
  int parameter_count_ = 1;  // 1-based number of the parameter being read
  bool reversed_ = false;
  int saved_column_ = 0;
  int saved_row_ = 0;
  std::uint8_t repeat_char_ = 0;
  std::uint16_t video_segment_ = 0;
};

}  // namespace screen
