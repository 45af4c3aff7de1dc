// Chat between the SysOp and the caller over a real line (COM1 on a pty),
// entered with Alt-C from a key wait, as the game does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "door/door_session_fixture.h"
#include "door/key_input.h"

namespace {

using door_test::AltKey;
using door_test::Ansi;
using door_test::DoorSession;
using gamedata::PlayerRecord;
using enum pc::ScanCode;


const std::string kWipe = [] {
  std::string wipe;
  for (int i = 0; i < 79; ++i) wipe += "\b \b";
  return wipe;
}();

std::string EnteredBanner() {
  return "\x1b[2J\n\r\n\r" + Ansi(34) + "Marla Voss has entered chat...\n\r";
}

std::string ExitLines() {
  return "\n\r" + Ansi(34) + "Marla Voss has exited chat.\r\n\n\r" + Ansi(44) + "Press Enter or Space Bar - ";
}

bool ScreenShows(const DoorSession& session, const std::string& text) {
  const auto rows = session.ScreenRows();
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

TEST(SysOpChat, BothSidesTypeAndEachSeesTheOthersEchoInItsColour) {
  DoorSession session(AltKey(kAltC));
  session.Door().State().SetLocalSilent(true);  // chat shows locally all the same
  std::string received;
  std::uint8_t key = 0;

  const auto status = session.Run([&] { key = session.Door().Input().GetKey(); },
                                  [&] {
                                    received += session.CallerReadUntil("entered chat...\n\r");
                                    session.CallerTypes("Hi \x1b\n");
                                    received += session.CallerReadUntil(Ansi(36) + "\n");
                                    session.PressKeys("Yo \b\r");
                                    received += session.CallerReadUntil("\b \b\n\r");
                                    session.CallerTypes("\b\x18");
                                    received += session.CallerReadUntil(kWipe);
                                    session.PressKeys("\x18");
                                    received += session.CallerReadUntil(kWipe);
                                    session.PressKeys(AltKey(kAltC));
                                    received += session.CallerReadUntil("Space Bar - ");
                                    session.CallerTypes("q\r");
                                    received += session.CallerReadUntil("\n\r\n\r");
                                    session.CallerTypes("k");
                                  });

  EXPECT_EQ(status, std::nullopt);
  EXPECT_EQ(key, 'k');  // the key wait goes on after the chat
  received += session.CallerReceived();
  const std::string expected = EnteredBanner() +
                               // the caller types H, i, Space, ESC and LF
                               Ansi(36) + "H" + Ansi(36) + "i" + " " + Ansi(36) + "\x1b" + Ansi(36) + "\n" +
                               // the SysOp types Y, o, Space, Backspace and Enter
                               Ansi(42) + "Y" + Ansi(42) + "o" + " " + "\b \b" + "\n\r" +
                               // the caller's Backspace and Ctrl-X, then the SysOp's Ctrl-X
                               "\b \b" + kWipe + kWipe + ExitLines() +
                               // after Enter ("q" is dropped without echo)
                               "\n\r\n\r";
  EXPECT_EQ(received, expected);
  EXPECT_EQ(kWipe.size(), 237u);
  EXPECT_EQ(session.Door().State().DeadlineMinute(), 0);
  EXPECT_TRUE(session.Door().State().Flags().LocalSilent);
  EXPECT_TRUE(ScreenShows(session, "Marla Voss has exited chat."));
}

TEST(SysOpChat, TheHintForTheSysOpStaysOnTheLocalScreen) {
  DoorSession session(AltKey(kAltC));
  std::string received;
  session.Run([&] { session.Door().Input().GetKey(); },
              [&] {
                received += session.CallerReadUntil("entered chat...\n\r");
                session.PressKeys(AltKey(kAltC));
                received += session.CallerReadUntil("Space Bar - ");
                session.CallerTypes(" ");
                received += session.CallerReadUntil("\n\r\n\r");
                session.CallerTypes("k");
              });
  EXPECT_EQ(received, EnteredBanner() + ExitLines() + "\n\r\n\r");
  EXPECT_TRUE(ScreenShows(session, "Marla Voss has entered chat... \xF9 Hit Alt-H For Online-SysOp Help"));
}

TEST(SysOpChat, CarrierLostDuringChatEndsTheCallWithThePlayerOutOfLimbo) {
  DoorSession session(AltKey(kAltC));
  session.Record().Set(PlayerRecord::kLocation, std::int16_t{200});
  session.Record().Set(PlayerRecord::kPosX, std::int16_t{5});
  session.Record().Set(PlayerRecord::kPosY, std::int16_t{5});

  const auto status = session.Run([&] { session.Door().Input().GetKey(); },
                                  [&] {
                                    session.CallerReadUntil("entered chat...\n\r");
                                    session.DropCarrier();
                                  });

  EXPECT_EQ(status, 0);
  const PlayerRecord& record = session.Record();
  EXPECT_EQ(record.Get(PlayerRecord::kLocation), 1);
  EXPECT_EQ(record.Get(PlayerRecord::kPosX), DoorSession::kLimboExitX);
  EXPECT_EQ(record.Get(PlayerRecord::kPosY), DoorSession::kLimboExitY);
  EXPECT_EQ(record.Get(PlayerRecord::kEternalLimboFlag), 0);
  EXPECT_TRUE(session.PortGivenBack());
  EXPECT_FALSE(ScreenShows(session, "has exited chat"));
}

// Inside chat the commands follow the chat's own guards: Alt-A toggles
// colour, and the time keys work even though TimeKeysOn is not "Yes".
TEST(SysOpChat, AltAAndTheTimeKeysWorkInsideChat) {
  DoorSession session(AltKey(kAltC));
  session.Config().Set(gamedata::GameConfig::kTimeKeysOn, std::string_view("No"));
  std::string middle;
  session.Run([&] { session.Door().Input().GetKey(); },
              [&] {
                session.CallerReadUntil("entered chat...\n\r");
                session.PressKeys(AltKey(kAltA) + "a" + AltKey(kAltEquals));
                session.CallerTypes("b");
                middle += session.CallerReadUntil("b");
                session.PressKeys(AltKey(kAltA) + "c");
                middle += session.CallerReadUntil("c");
                session.PressKeys(AltKey(kAltC));
                session.CallerReadUntil("Space Bar - ");
                session.CallerTypes("\r");
                session.CallerReadUntil("\n\r\n\r");
                session.CallerTypes("k");
              });

  EXPECT_EQ(middle, "ab" + Ansi(42) + "c");
  EXPECT_TRUE(session.Door().State().Flags().AnsiOn);
  EXPECT_TRUE(ScreenShows(session, "ANSI is now off."));
  EXPECT_TRUE(ScreenShows(session, "ANSI is now on."));
  EXPECT_EQ(session.Player().TimeLimitHour(), 11);
  EXPECT_EQ(session.Player().TimeLimitMinute(), 5);
}

// GraphicsMode "N" keeps colour off: Alt-A in chat says so locally but no
// colour reaches the caller.
TEST(SysOpChat, AltAUnderGraphicsModeNLeavesColourOff) {
  DoorSession session(AltKey(kAltC));
  session.Config().Set(gamedata::GameConfig::kGraphicsMode, 'N');
  session.Door().State().SetColour(false, false);
  std::string middle;
  session.Run([&] { session.Door().Input().GetKey(); },
              [&] {
                session.CallerReadUntil("entered chat...\n\r");
                session.PressKeys(AltKey(kAltA) + "a");
                middle += session.CallerReadUntil("a");
                session.PressKeys(AltKey(kAltC));
                session.CallerReadUntil("Space Bar - ");
                session.CallerTypes("\r");
                session.CallerReadUntil("\n\r\n\r");
                session.CallerTypes("k");
              });

  EXPECT_EQ(middle, "a");
  EXPECT_FALSE(session.Door().State().Flags().AnsiOn);
  EXPECT_TRUE(ScreenShows(session, "ANSI is now on."));
}

}  // namespace

// Under GraphicsMode "N" Alt-A is a plain toggle whose "on" lasts only until
// the next colour sequence: pressed twice in a row it says on, then off;
// with a chat character between the presses (its colour sequence turns
// colour off again) it says on both times. The caller sees no colour either
// way.
TEST(SysOpChat, AltAUnderGraphicsModeNLastsUntilTheNextColourSequence) {
  struct Case {
    std::string name;
    std::vector<std::string> presses;  // SysOp keys, each followed by the caller's echo of its last key
    std::vector<std::pair<std::string, int>> toggle_lines;  // text and local colour
  };
  const Case cases[] = {
      {"twice in a row", {AltKey(kAltA) + AltKey(kAltA) + "a"}, {{"ANSI is now on.", 10}, {"ANSI is now off.", 12}}},
      {"a character between", {AltKey(kAltA) + "a", AltKey(kAltA) + "b"},
       {{"ANSI is now on.", 10}, {"ANSI is now on.", 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorSession session(AltKey(kAltC));
    session.Config().Set(gamedata::GameConfig::kGraphicsMode, 'N');
    session.Door().State().SetColour(false, false);
    std::string middle;
    session.Run([&] { session.Door().Input().GetKey(); },
                [&] {
                  session.CallerReadUntil("entered chat...\n\r");
                  for (const std::string& keys : c.presses) {
                    session.PressKeys(keys);
                    middle += session.CallerReadUntil(keys.substr(keys.size() - 1));
                  }
                  session.PressKeys(AltKey(kAltC));
                  session.CallerReadUntil("Space Bar - ");
                  session.CallerTypes("\r");
                  session.CallerReadUntil("\n\r\n\r");
                  session.CallerTypes("k");
                });

    EXPECT_EQ(middle, c.presses.size() == 1 ? "a" : "ab");
    std::vector<std::pair<std::string, int>> shown;
    const auto rows = session.ScreenRows();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      // A toggle line follows the chat's text on the local screen.
      const std::string& text = rows[static_cast<std::size_t>(row)];
      const std::size_t at = text.find("ANSI is now");
      if (at == std::string::npos) continue;
      shown.emplace_back(text.substr(at), session.AttrAt(static_cast<int>(at), row) & 0x0F);
    }
    EXPECT_EQ(shown, c.toggle_lines);
    EXPECT_FALSE(session.Door().State().Flags().AnsiOn);
  }
}

// Alt-A then Alt-D under GraphicsMode "N": nothing turned colour off in
// between, so the hang-up keeps the local colour white that the end of the
// visit set, and the Hayes commands show in it.
TEST(SysOpChat, HangUpRightAfterAltAUnderGraphicsModeNShowsTheHayesCommandsInWhite) {
  DoorSession session(AltKey(kAltC) + AltKey(kAltA) + AltKey(kAltD));
  session.Config().Set(gamedata::GameConfig::kGraphicsMode, 'N');
  session.Config().Set(gamedata::GameConfig::kHangUpOnExit, true);
  session.Door().State().SetColour(false, false);

  EXPECT_EQ(session.Run([&] { session.Door().Input().GetKey(); }), 0);

  EXPECT_EQ(session.CallerReceived(), "\n\r\n\rMarla Voss has entered chat...\n\r\n\r+++\r\n\rATH\r");
  const auto rows = session.ScreenRows();
  for (const std::string command : {"+++", "ATH"}) {
    SCOPED_TRACE(command);
    const auto row = std::find(rows.begin(), rows.end(), command);
    ASSERT_NE(row, rows.end());
    const int y = static_cast<int>(row - rows.begin());
    for (int x = 0; x < 3; ++x) EXPECT_EQ(session.AttrAt(x, y) & 0x0F, 15) << x;
  }
}
