// The interpreter is written as its tables: per state, a list of byte ranges
// with an action and the next state (first match wins, rows shared by several
// states written once); the final bytes of ESC [ sequences, the SGR
// parameters and the AVATAR commands are tables of their own. The lists are
// expanded at compile time into one flat table per state, so a byte costs one
// lookup.
#include "screen/ansi_screen.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace screen {

namespace {

constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kFf = 0x0C;
constexpr std::uint8_t kAvatarPrefix = 0x16;
constexpr std::uint8_t kRepeatPrefix = 0x19;
constexpr std::uint8_t kEsc = 0x1B;

constexpr int kToneFrequencyHz = 500;
constexpr int kToneMs = 50;
constexpr int kToneSilenceMs = 50;
constexpr int kLastTabColumn = 70;  // a TAB from column 71 on does nothing
constexpr int kTabWidth = 8;

// "The state stays as the action left it."
constexpr auto kKeep = static_cast<InterpState>(0xFF);
constexpr int kStateCount = 9;

constexpr bool IsDigit(std::uint8_t ch) { return ch >= '0' && ch <= '9'; }

constexpr std::uint8_t SwapHalves(std::uint8_t attr) {
  return static_cast<std::uint8_t>(attr << 4 | attr >> 4);
}

}  // namespace

struct AnsiScreen::Transition {
  std::uint8_t first;
  std::uint8_t last;
  Action action;
  InterpState next;
  bool plain_draw = false;  // action is Draw and the state stays
};

struct AnsiScreen::Dispatch {
  Action action = &AnsiScreen::Ignore;
  InterpState next = kKeep;
  bool plain_draw = false;
};

struct AnsiScreen::StateTables {
  std::array<std::array<Dispatch, 256>, kStateCount> by_state{};
  // Bytes a state simply draws as glyphs, staying where it is: the text fast
  // path takes runs of them.
  std::array<GlyphSet, kStateCount> glyphs{};
  std::array<Action, 256> final_byte{};  // ESC [ … final
  std::array<Dispatch, 9> avatar{};      // 16h command, 01h-08h
};

namespace {

using S = AnsiScreen;
using enum InterpState;

}  // namespace

// Reads the tables below into the flat per-state lookup.
constexpr AnsiScreen::StateTables AnsiScreen::BuildTables() {
  // Control handling: shared by the ground state and the AVATAR command state.
  constexpr Transition kControls[] = {
      {kBel, kBel, &S::Tone, kKeep},
      {kTab, kTab, &S::Tab, kKeep},
      {kFf, kFf, &S::ClearScreen, kKeep},
      {kAvatarPrefix, kAvatarPrefix, &S::Ignore, kAvatarCommand},
      {kRepeatPrefix, kRepeatPrefix, &S::Ignore, kRepeatChar},
  };
  constexpr Transition kGroundRows[] = {
      {kEsc, kEsc, &S::Ignore, kEscape},
      // then kControls
      {0x00, 0xFF, &S::Draw, kKeep, true},
  };
  constexpr Transition kEscapeRows[] = {
      {'[', '[', &S::StartParameters, kParameters},
      {kEsc, kEsc, &S::Draw, kGround},  // ESC ESC shows the ESC glyph
      {0x00, 0xFF, &S::AsInGround, kGround},
  };
  constexpr Transition kParameterRows[] = {
      {';', ';', &S::NextParameter, kKeep},
      {'0', '9', &S::AddDigit, kKeep},
      {0x00, 0xFF, &S::FinalByte, kGround},  // never drawn
  };
  constexpr Transition kAvatarRows[] = {
      {0x01, 0x08, &S::AvatarCommand, kKeep},
      // then kControls; any other byte is drawn and the state stays 3
      {0x00, 0xFF, &S::Draw, kKeep, true},
  };
  constexpr Transition kRepeatCharRows[] = {{0x00, 0xFF, &S::SetRepeatChar, kRepeatCount}};
  constexpr Transition kAvatarAttrRows[] = {{0x00, 0xFF, &S::SetAvatarAttr, kGround}};
  constexpr Transition kLocateRowRows[] = {{0x00, 0xFF, &S::SaveLocateRow, kLocateColumn}};
  constexpr Transition kLocateColumnRows[] = {{0x00, 0xFF, &S::LocateColumn, kGround}};
  constexpr Transition kRepeatCountRows[] = {{0x00, 0xFF, &S::RepeatDraw, kGround}};

  // ESC [ final bytes; every other byte does nothing.
  constexpr std::pair<char, Action> kFinals[] = {
      {'A', &S::CursorUp},       {'B', &S::CursorDown},   {'C', &S::CursorRight},
      {'D', &S::CursorLeft},     {'H', &S::CursorPosition}, {'f', &S::CursorPosition},
      {'J', &S::EraseDisplay},   {'K', &S::EraseLine},    {'L', &S::InsertLine},
      {'M', &S::DeleteLine},     {'m', &S::SelectGraphicRendition},
      {'s', &S::SaveCursor},     {'u', &S::RestoreCursor},
  };

  // AVATAR commands: the byte after 16h.
  constexpr Dispatch kAvatarCommands[] = {
      {&S::Ignore, kAvatarCommand},              // 00h: never looked up
      {&S::AvatarAttrPrefix, kAvatarAttr},       // 01h attribute follows
      {&S::AvatarBlink, kGround},                // 02h
      {&S::AvatarUp, kGround},                   // 03h
      {&S::AvatarDown, kGround},                 // 04h
      {&S::AvatarLeft, kGround},                 // 05h
      {&S::AvatarRight, kGround},                // 06h
      {&S::AvatarClearToEndOfLine, kGround},     // 07h
      {&S::Ignore, kLocateRow},                  // 08h row, column follow
  };

  StateTables tables;
  // Fills from the last row to the first, so the first matching row wins.
  auto fill = [&tables](InterpState state, std::initializer_list<std::span<const Transition>> parts) {
    auto& table = tables.by_state[static_cast<int>(state)];
    for (auto part = std::rbegin(parts); part != std::rend(parts); ++part) {
      for (auto row = part->rbegin(); row != part->rend(); ++row) {
        for (int b = row->first; b <= row->last; ++b) table[b] = {row->action, row->next, row->plain_draw};
      }
    }
  };
  const std::span<const Transition> ground(kGroundRows);
  const std::span<const Transition> avatar(kAvatarRows);
  fill(kGround, {ground.first(1), kControls, ground.subspan(1)});
  fill(kEscape, {kEscapeRows});
  fill(kParameters, {kParameterRows});
  fill(kAvatarCommand, {avatar.first(1), kControls, avatar.subspan(1)});
  fill(kRepeatChar, {kRepeatCharRows});
  fill(kAvatarAttr, {kAvatarAttrRows});
  fill(kLocateRow, {kLocateRowRows});
  fill(kLocateColumn, {kLocateColumnRows});
  fill(kRepeatCount, {kRepeatCountRows});

  for (int state = 0; state < kStateCount; ++state) {
    for (int b = 0; b < 256; ++b) {
      const Dispatch& step = tables.by_state[state][b];
      tables.glyphs[state][b] = step.plain_draw && pc::Teletype::kGlyphs[b];
    }
  }

  tables.final_byte.fill(&S::Ignore);
  for (const auto& [final, action] : kFinals) tables.final_byte[static_cast<std::uint8_t>(final)] = action;
  std::copy(std::begin(kAvatarCommands), std::end(kAvatarCommands), tables.avatar.begin());
  return tables;
}

constinit const AnsiScreen::StateTables AnsiScreen::kTables = BuildTables();

// True while the tables say what Write does in line for ESC [ sequences:
// ESC in the ground state leads to the escape state and nothing else; '['
// after ESC starts the parameters; in the parameter state digits and ';'
// stay in it and every other byte is the final one.
constexpr bool AnsiScreen::SequencesAsReadInLine(const StateTables& tables) {
  const Dispatch& escape = tables.by_state[static_cast<int>(kGround)][kEsc];
  if (escape.action != &S::Ignore || escape.next != kEscape) return false;
  const Dispatch& bracket = tables.by_state[static_cast<int>(kEscape)]['['];
  if (bracket.action != &S::StartParameters || bracket.next != kParameters) return false;
  const auto& table = tables.by_state[static_cast<int>(kParameters)];
  for (int b = 0; b < 256; ++b) {
    const Dispatch& step = table[b];
    const bool as_read = IsDigit(static_cast<std::uint8_t>(b)) ? step.action == &S::AddDigit && step.next == kKeep
                         : b == ';' ? step.action == &S::NextParameter && step.next == kKeep
                                    : step.action == &S::FinalByte && step.next == kGround;
    if (!as_read) return false;
  }
  return true;
}

namespace {

// Select graphic rendition: attribute := (attribute AND keep) OR set, and
// the reverse flag as given. A parameter without a row has the default
// effect, which changes nothing.
enum class ReverseChange : std::uint8_t { kNone, kOn, kOff };
struct SgrEffect {
  std::uint8_t keep = 0xFF;
  std::uint8_t set = 0x00;
  ReverseChange reverse = ReverseChange::kNone;
};
struct SgrRow {
  int parameter;
  SgrEffect effect;
};

constexpr std::uint8_t kKeepAll = 0xFF;
constexpr std::uint8_t kKeepAllButIntensity = 0xF7;
constexpr std::uint8_t kKeepAllButForeground = 0xF8;  // bits 2-0 replaced
constexpr std::uint8_t kKeepAllButBackground = 0x8F;  // bits 6-4 replaced, blink kept

constexpr SgrRow kSgrRows[] = {
    {0, {0x00, 0x07, ReverseChange::kOff}},
    {1, {kKeepAll, 0x08, ReverseChange::kNone}},
    {2, {kKeepAllButIntensity, 0x00, ReverseChange::kNone}},
    {22, {kKeepAllButIntensity, 0x00, ReverseChange::kNone}},
    {25, {kKeepAllButIntensity, 0x00, ReverseChange::kNone}},
    {4, {kKeepAllButForeground, 0x01, ReverseChange::kNone}},
    {5, {kKeepAll, 0x80, ReverseChange::kNone}},
    {7, {kKeepAll, 0x00, ReverseChange::kOn}},
    {24, {kKeepAllButForeground, 0x04, ReverseChange::kNone}},
    {27, {kKeepAll, 0x00, ReverseChange::kOff}},
    {30, {kKeepAllButForeground, 0x00, ReverseChange::kNone}},
    {31, {kKeepAllButForeground, 0x04, ReverseChange::kNone}},
    {32, {kKeepAllButForeground, 0x02, ReverseChange::kNone}},
    {33, {kKeepAllButForeground, 0x06, ReverseChange::kNone}},
    {34, {kKeepAllButForeground, 0x01, ReverseChange::kNone}},
    {35, {kKeepAllButForeground, 0x05, ReverseChange::kNone}},
    {36, {kKeepAllButForeground, 0x03, ReverseChange::kNone}},
    {37, {kKeepAllButForeground, 0x07, ReverseChange::kNone}},
    {40, {kKeepAllButBackground, 0x00, ReverseChange::kNone}},
    {41, {kKeepAllButBackground, 0x40, ReverseChange::kNone}},
    {42, {kKeepAllButBackground, 0x20, ReverseChange::kNone}},
    {43, {kKeepAllButBackground, 0x60, ReverseChange::kNone}},
    {44, {kKeepAllButBackground, 0x10, ReverseChange::kNone}},
    {45, {kKeepAllButBackground, 0x50, ReverseChange::kNone}},
    {46, {kKeepAllButBackground, 0x30, ReverseChange::kNone}},
    {47, {kKeepAllButBackground, 0x70, ReverseChange::kNone}},
};

// Parameters 0-47 by number; every other one (negative after a 16-bit wrap
// too) takes the last entry, which has no row.
constexpr int kSgrLimit = 48;
constexpr auto kSgrByParameter = [] {
  std::array<SgrEffect, kSgrLimit + 1> effects{};
  for (const auto& row : kSgrRows) effects[row.parameter] = row.effect;
  return effects;
}();

}  // namespace

AnsiScreen::AnsiScreen(pc::ScreenModel& model, pc::Speaker& speaker, pc::Clock& clock)
    : model_(model), speaker_(speaker), clock_(clock), teletype_(model, speaker) {}

void AnsiScreen::ScreenInit() {
  video_segment_ = pc::ScreenModel::kVideoSegment;
  state_ = kGround;
  parameters_.fill(0);
  parameter_count_ = 1;
  reversed_ = false;
  saved_column_ = 0;
  saved_row_ = 0;
  repeat_char_ = 0;
}

void AnsiScreen::ScreenPutChar(std::uint8_t ch) {
  const Dispatch& step = kTables.by_state[static_cast<int>(state_)][ch];
  if (step.next != kKeep) state_ = step.next;
  (this->*step.action)(ch);
}

void AnsiScreen::Write(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const GlyphSet& glyphs = kTables.glyphs[static_cast<int>(state_)];
    if (glyphs[bytes[i]]) {
      i += teletype_.DrawGlyphRun(bytes.subspan(i), glyphs);
    } else if (state_ == kParameters) {
      i += ReadParameters(bytes.subspan(i));
    } else if (state_ == kGround && bytes[i] == kEsc) {
      state_ = kEscape;
      ++i;
    } else if (state_ == kEscape && bytes[i] == '[') {
      state_ = kParameters;
      StartParameters(bytes[i++]);
    } else {
      ScreenPutChar(bytes[i++]);
    }
  }
}

// The rest of an ESC [ sequence, as the parameter state's table has it.
std::size_t AnsiScreen::ReadParameters(std::span<const std::uint8_t> bytes) {
  static_assert(SequencesAsReadInLine(BuildTables()), "Write no longer follows the tables for ESC [");
  std::size_t used = 0;
  while (used < bytes.size()) {
    const std::uint8_t ch = bytes[used++];
    if (IsDigit(ch)) {
      AddDigit(ch);
    } else if (ch == ';') {
      NextParameter(ch);
    } else {
      state_ = kGround;
      FinalByte(ch);
      break;
    }
  }
  return used;
}

void AnsiScreen::Write(std::string_view bytes) {
  Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void AnsiScreen::ScreenRawChar(std::uint8_t ch) { teletype_.Put(ch); }

void AnsiScreen::ScreenMoveTo(int column, int row) {
  model_.SetCursor(std::clamp(column, 1, pc::ScreenModel::kColumns) - 1,
                   std::clamp(row, 1, pc::ScreenModel::kRows) - 1);
}

// ---- Actions of the state tables ----

void AnsiScreen::Ignore(std::uint8_t) {}

void AnsiScreen::Draw(std::uint8_t ch) { ScreenRawChar(ch); }

// 07h: a 500 Hz tone for 50 ms, then 50 ms of silence.
void AnsiScreen::Tone(std::uint8_t) {
  speaker_.Sound(kToneFrequencyHz);
  clock_.SleepMs(kToneMs);
  speaker_.NoSound();
  clock_.SleepMs(kToneSilenceMs);
}

// Tab stops at columns 9, 17, …, 73; the cells passed are not written.
void AnsiScreen::Tab(std::uint8_t) {
  const int column = ScreenColumn();
  if (column > kLastTabColumn) return;
  ScreenMoveTo(column + kTabWidth - (column - 1) % kTabWidth, ScreenRow());
}

void AnsiScreen::ClearScreen(std::uint8_t) { model_.ClearWindow(); }

// A byte after ESC that does not start a sequence: handled as in the ground
// state (the state is already back there).
void AnsiScreen::AsInGround(std::uint8_t ch) { ScreenPutChar(ch); }

void AnsiScreen::StartParameters(std::uint8_t) {
  parameters_.fill(0);
  parameter_count_ = 1;
}

// Past the fifth parameter, further digits add to the fifth.
void AnsiScreen::NextParameter(std::uint8_t) {
  if (parameter_count_ < kMaxParameters) ++parameter_count_;
}

// Kept to 16 bits: an overlong number wraps, as the 16-bit original did.
void AnsiScreen::AddDigit(std::uint8_t ch) {
  std::int16_t& parameter = parameters_[parameter_count_ - 1];
  parameter = static_cast<std::int16_t>(static_cast<std::uint16_t>(parameter) * 10u + (ch - '0'));
}

void AnsiScreen::FinalByte(std::uint8_t ch) { (this->*kTables.final_byte[ch])(ch); }

void AnsiScreen::AvatarCommand(std::uint8_t ch) {
  const Dispatch& command = kTables.avatar[ch];
  state_ = command.next;
  (this->*command.action)(ch);
}

void AnsiScreen::SetRepeatChar(std::uint8_t ch) { repeat_char_ = ch; }

void AnsiScreen::SetAvatarAttr(std::uint8_t ch) { SetAttr(ch & 0x7F); }

void AnsiScreen::SaveLocateRow(std::uint8_t ch) { saved_row_ = ch; }

void AnsiScreen::LocateColumn(std::uint8_t ch) { ScreenMoveTo(ch, saved_row_); }

void AnsiScreen::RepeatDraw(std::uint8_t count) {
  for (int i = 0; i < count; ++i) ScreenRawChar(repeat_char_);
}

// ---- ESC [ final bytes ----

void AnsiScreen::CursorUp(std::uint8_t) { ScreenMoveTo(ScreenColumn(), ScreenRow() - CountParameter()); }
void AnsiScreen::CursorDown(std::uint8_t) { ScreenMoveTo(ScreenColumn(), ScreenRow() + CountParameter()); }
void AnsiScreen::CursorRight(std::uint8_t) { ScreenMoveTo(ScreenColumn() + CountParameter(), ScreenRow()); }
void AnsiScreen::CursorLeft(std::uint8_t) { ScreenMoveTo(ScreenColumn() - CountParameter(), ScreenRow()); }

// Row p1, column p2, each taken as a byte; 0 counts as 1.
void AnsiScreen::CursorPosition(std::uint8_t) {
  ScreenMoveTo(parameters_[1] & 0xFF, parameters_[0] & 0xFF);
}

void AnsiScreen::EraseDisplay(std::uint8_t) {
  if (parameters_[0] == 2) model_.ClearWindow();
}

void AnsiScreen::EraseLine(std::uint8_t) {
  if (parameters_[0] == 0) model_.ClearToEndOfLine(model_.CursorColumn(), model_.CursorRow());
}

// One line, whatever the parameters say.
void AnsiScreen::InsertLine(std::uint8_t) { model_.InsertLine(model_.CursorRow()); }
void AnsiScreen::DeleteLine(std::uint8_t) { model_.DeleteLine(model_.CursorRow()); }

// While the reverse flag is set the attribute is held with its halves
// swapped; each parameter is applied to the unswapped attribute.
void AnsiScreen::SelectGraphicRendition(std::uint8_t) {
  std::uint8_t attr = reversed_ ? SwapHalves(Attr()) : Attr();
  for (int i = 0; i < parameter_count_; ++i) {
    const unsigned parameter = static_cast<unsigned>(int{parameters_[i]});
    const SgrEffect& effect = kSgrByParameter[std::min(parameter, unsigned{kSgrLimit})];
    attr = static_cast<std::uint8_t>((attr & effect.keep) | effect.set);
    if (effect.reverse != ReverseChange::kNone) reversed_ = effect.reverse == ReverseChange::kOn;
  }
  SetAttr(reversed_ ? SwapHalves(attr) : attr);
}

void AnsiScreen::SaveCursor(std::uint8_t) {
  saved_column_ = ScreenColumn();
  saved_row_ = ScreenRow();
}

void AnsiScreen::RestoreCursor(std::uint8_t) { ScreenMoveTo(saved_column_ & 0xFF, saved_row_ & 0xFF); }

// ---- AVATAR commands ----

void AnsiScreen::AvatarAttrPrefix(std::uint8_t) { SetAttr(0x03); }

void AnsiScreen::AvatarBlink(std::uint8_t) { SetAttr(Attr() | 0x80); }

void AnsiScreen::AvatarUp(std::uint8_t) { ScreenMoveTo(ScreenColumn(), ScreenRow() - 1); }
void AnsiScreen::AvatarDown(std::uint8_t) { ScreenMoveTo(ScreenColumn(), ScreenRow() + 1); }
void AnsiScreen::AvatarLeft(std::uint8_t) { ScreenMoveTo(ScreenColumn() - 1, ScreenRow()); }
void AnsiScreen::AvatarRight(std::uint8_t) { ScreenMoveTo(ScreenColumn() + 1, ScreenRow()); }

void AnsiScreen::AvatarClearToEndOfLine(std::uint8_t) {
  model_.ClearToEndOfLine(model_.CursorColumn(), model_.CursorRow());
}

}  // namespace screen
