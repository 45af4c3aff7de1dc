/*
 * Changes an 80 by 25 grid of character and attribute cells through pc::ScreenModel and reads the
 * cells and cursor back. Most tests start with a different letter in each row, so after a scroll,
 * insert or delete the letter shows which row the contents came from. The others cover the cursor,
 * the text attribute and, through pc::Console, long random input. ScreenModel counts columns and
 * rows from 0, Console from 1.
 */
#include "pc/console/screen_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/base/clock.h"
#include "pc/console/console.h"

namespace {

// A screen whose row r holds the letter 'A' + r in every column.
class LetteredScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int row = 0; row < pc::ScreenModel::kRows; ++row) {
      for (int col = 0; col < pc::ScreenModel::kColumns; ++col) {
        screen_.PutCell(col, row, static_cast<std::uint8_t>('A' + row), 0x1E);
      }
    }
    // This differs from the 0x1E in the cells and from the 0x30 the tests pass to ScrollUp, so the
    // attribute of a blanked cell shows where its fill came from.
    screen_.SetTextAttr(0x47);
  }
  char Letter(int col, int row) const { return static_cast<char>(screen_.CharAt(col, row)); }
  bool RowIsBlank(int row, std::uint8_t attr) const {
    for (int col = 0; col < pc::ScreenModel::kColumns; ++col) {
      if (screen_.CharAt(col, row) != ' ' || screen_.AttrAt(col, row) != attr) return false;
    }
    return true;
  }

  pc::ScreenModel screen_;
};

TEST_F(LetteredScreen, ScrollUpMovesRowsAndFillsTheBottom) {
  // Row 0 takes row 2 ('C') and row 22 takes row 24 ('Y'), which leaves rows 23 and 24 to be
  // filled.
  screen_.ScrollUp(screen_.Window(), 2, 0x30);
  EXPECT_EQ(Letter(0, 0), 'C');
  EXPECT_EQ(Letter(79, 22), 'Y');
  EXPECT_TRUE(RowIsBlank(23, 0x30));
  EXPECT_TRUE(RowIsBlank(24, 0x30));
}

// A band of full-width rows and a narrow window: only the window moves, the
// rows and columns around it stay as they were.
TEST_F(LetteredScreen, ScrollUpStaysInsideTheWindow) {
  // The window is left, top, right, bottom, with both ends included. Rows 2 to 6 hold C to G, so
  // two lines up puts E on row 2 and G on row 4.
  screen_.ScrollUp({0, 2, 79, 6}, 2, 0x30);
  EXPECT_EQ(Letter(0, 1), 'B');
  EXPECT_EQ(Letter(0, 2), 'E');
  EXPECT_EQ(Letter(79, 4), 'G');
  EXPECT_TRUE(RowIsBlank(5, 0x30));
  EXPECT_TRUE(RowIsBlank(6, 0x30));
  EXPECT_EQ(Letter(0, 7), 'H');

  // Rows 10 to 14 were outside the first scroll and still hold K to O. Columns 9 and 21 lie just
  // outside this window and must keep their letters.
  screen_.ScrollUp({10, 10, 20, 14}, 1, 0x30);
  EXPECT_EQ(Letter(10, 10), 'L');
  EXPECT_EQ(Letter(20, 13), 'O');
  EXPECT_EQ(Letter(9, 10), 'K');
  EXPECT_EQ(Letter(21, 10), 'K');
  for (int col = 10; col <= 20; ++col) {
    EXPECT_EQ(Letter(col, 14), ' ') << col;
    EXPECT_EQ(screen_.AttrAt(col, 14), 0x30) << col;
  }
  EXPECT_EQ(Letter(21, 14), 'O');
  EXPECT_EQ(Letter(10, 15), 'P');
}

// Long runs of whole-screen scrolls, each followed by writing the new bottom
// rows: every row must end up holding what was written to it, in every
// column, however many scrolls came before.
TEST_F(LetteredScreen, ManyWholeScreenScrollsKeepEveryRow) {
  struct Run {
    int lines;
    int scrolls;
  };
  // Each run pushes at least ten screenfuls of rows through (250 × 1 up to 61 × 7). Scrolling by
  // 24 lines keeps just one old row each time.
  for (const Run run : {Run{1, 250}, Run{3, 90}, Run{24, 12}, Run{7, 61}}) {
    SCOPED_TRACE(run.lines);
    std::vector<std::uint8_t> written;  // the character of each row written, in order
    // The list starts from what the screen shows now, because a later run begins with the rows the
    // run before it left.
    for (int row = 0; row < pc::ScreenModel::kRows; ++row) written.push_back(static_cast<std::uint8_t>(Letter(0, row)));
    for (int scroll = 0; scroll < run.scrolls; ++scroll) {
      screen_.ScrollUp(screen_.Window(), run.lines, 0x30);
      for (int row = pc::ScreenModel::kRows - run.lines; row < pc::ScreenModel::kRows; ++row) {
        // The result lies between '!' and 'z' and is never a space, so a written row cannot pass
        // for a blank one. The first is '!' + 25, which is ':'.
        const auto ch = static_cast<std::uint8_t>('!' + written.size() % 90);
        // The new rows are checked for the fill before they are overwritten, with column 40
        // standing for the row.
        EXPECT_EQ(screen_.CharAt(40, row), ' ');
        EXPECT_EQ(screen_.AttrAt(40, row), 0x30);
        for (int col = 0; col < pc::ScreenModel::kColumns; ++col) screen_.PutCell(col, row, ch, 0x1E);
        written.push_back(ch);
      }
    }
    for (int row = 0; row < pc::ScreenModel::kRows; ++row) {
      // The screen must show the last 25 rows written. After the first run the list holds 275, so
      // row 0 is entry 250 and row 24 is entry 274.
      const std::uint8_t expected = written[written.size() - pc::ScreenModel::kRows + row];
      for (int col = 0; col < pc::ScreenModel::kColumns; ++col) {
        ASSERT_EQ(screen_.CharAt(col, row), expected) << col << "," << row;
        ASSERT_EQ(screen_.AttrAt(col, row), 0x1E) << col << "," << row;
      }
    }
  }
}

TEST_F(LetteredScreen, ScrollOfZeroLinesClearsTheWindow) {
  // As in the BIOS scroll call, a count of zero blanks the whole window.
  screen_.ScrollUp(screen_.Window(), 0, 0x30);
  for (int row = 0; row < pc::ScreenModel::kRows; ++row) EXPECT_TRUE(RowIsBlank(row, 0x30)) << row;
}

TEST_F(LetteredScreen, ClearWindowUsesTheTextAttributeAndHomesTheCursor) {
  // The cursor starts away from the corner, so that homing it makes a visible difference.
  screen_.SetCursor(40, 12);
  screen_.ClearWindow();
  for (int row = 0; row < pc::ScreenModel::kRows; ++row) EXPECT_TRUE(RowIsBlank(row, 0x47)) << row;
  EXPECT_EQ(screen_.BiosCursor(), 0);
  EXPECT_EQ(screen_.HardwareCursor(), 0);
}

TEST_F(LetteredScreen, ClearToEndOfLineKeepsTheLeftPart) {
  screen_.ClearToEndOfLine(10, 3);
  EXPECT_EQ(Letter(9, 3), 'D');
  EXPECT_EQ(Letter(10, 3), ' ');
  EXPECT_EQ(screen_.AttrAt(79, 3), 0x47);
  EXPECT_EQ(Letter(10, 4), 'E');
}

TEST_F(LetteredScreen, InsertLinePushesRowsDownAndLosesTheBottom) {
  // Row 5 ('F') moves to row 6, and the old bottom row 'Y' is lost, leaving 'X' on row 24.
  screen_.InsertLine(5);
  EXPECT_EQ(Letter(0, 4), 'E');
  EXPECT_TRUE(RowIsBlank(5, 0x47));
  EXPECT_EQ(Letter(0, 6), 'F');
  EXPECT_EQ(Letter(0, 24), 'X');
}

TEST_F(LetteredScreen, DeleteLinePullsRowsUpAndBlanksTheBottom) {
  screen_.DeleteLine(5);
  EXPECT_EQ(Letter(0, 4), 'E');
  EXPECT_EQ(Letter(0, 5), 'G');
  EXPECT_EQ(Letter(0, 23), 'Y');
  EXPECT_TRUE(RowIsBlank(24, 0x47));
}

TEST(ScreenModel, CursorGoesToTheBiosWordAndTheCrtRegisters) {
  pc::ScreenModel screen;
  screen.SetCursor(79, 24);
  // The BIOS word has the row in the high byte and the column in the low one: 24 is 18h and 79 is
  // 4Fh.
  EXPECT_EQ(screen.BiosCursor(), 0x184F);
  EXPECT_EQ(screen.HardwareCursor(), 24 * 80 + 79);
  // Writing a register number to the index port selects what the next port reads. The cursor
  // offset is 1999 (7CFh), so the low register gives CFh.
  screen.OutCrt(pc::ScreenModel::kCrtIndexPort, pc::ScreenModel::kCrtCursorLow);
  EXPECT_EQ(screen.InCrt(pc::ScreenModel::kCrtIndexPort + 1), (24 * 80 + 79) & 0xFF);
  screen.SetCursor(200, -3);  // clamped onto the screen
  EXPECT_EQ(screen.CursorColumn(), 79);
  EXPECT_EQ(screen.CursorRow(), 0);
}

TEST(ScreenModel, ForegroundKeepsTheBackgroundAndAbove15Blinks) {
  pc::ScreenModel screen;
  screen.SetTextAttr(0x47);
  screen.SetForeground(9);
  EXPECT_EQ(screen.TextAttr(), 0x49);
  screen.SetForeground(15);
  EXPECT_EQ(screen.TextAttr(), 0x4F);
  // Colour 20 is 4 in the low four bits plus blink in bit 7: 47h keeps its background 4 and
  // becomes C4h.
  screen.SetForeground(16 + 4);
  EXPECT_EQ(screen.TextAttr(), 0xC4);
  screen.SetForeground(2);  // blink goes with the next plain colour
  EXPECT_EQ(screen.TextAttr(), 0x42);
}

// Whatever a program does, the cursor stays on the screen and nothing is
// written outside video memory (the sanitizer build checks the latter).
TEST(ScreenModel, CursorStaysOnTheScreenWhateverTheInput) {
  pc::ManualClock clock;
  auto console = pc::Console::ForTest("", clock);
  // The fixed seed repeats the same steps on every run of a build, so a failure can be reproduced.
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> any_int(-300, 300);
  std::uniform_int_distribution<int> any_byte(0, 255);
  // Each step works on the screen the earlier ones left, so the seven operations also meet in many
  // different states.
  for (int step = 0; step < 3000; ++step) {
    switch (step % 7) {
      case 0: console->GotoXY(any_int(random), any_int(random)); break;
      case 1: {
        std::string bytes(static_cast<std::size_t>(any_byte(random)), ' ');
        for (auto& b : bytes) {
          b = static_cast<char>(any_byte(random));
          if (b == '\a') b = 'x';  // the beep waits on the clock; not the point here
        }
        console->Write(bytes);
        break;
      }
      case 2: console->InsertLine(); break;
      case 3: console->DeleteLine(); break;
      case 4: console->ClearToEndOfLine(); break;
      case 5: console->Screen().PutCell(any_int(random), any_int(random), 'x', 7); break;
      case 6: console->Screen().SetCursor(any_int(random), any_int(random)); break;
    }
    const auto& screen = console->Screen();
    ASSERT_GE(console->WhereX(), 1);
    ASSERT_LE(console->WhereX(), 80);
    ASSERT_GE(console->WhereY(), 1);
    ASSERT_LE(console->WhereY(), 25);
    // The hardware cursor must agree with the row and column after every operation, including
    // those that change only cells.
    ASSERT_EQ(screen.HardwareCursor(), screen.CursorRow() * 80 + screen.CursorColumn());
  }
}

}  // namespace
