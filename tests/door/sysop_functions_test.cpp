// The online SysOp functions (Alt-E) with a caller on line: what the caller
// sees, the password, the menu, and what each function leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_session_fixture.h"
#include "door/key_input.h"
#include "door/sysop_functions.h"

namespace {

using door_test::AltKey;
using door_test::Ansi;
using door_test::DoorSession;
using gamedata::PlayerRecord;
using Rows = std::vector<std::string>;
using enum pc::ScanCode;


// The tests compare the caller's whole transcript with this string followed by one of the next
// two, so any prompt, password or menu text that reached the line would break an exact match.
const std::string kPleaseWait = "\n\r\n\r" + Ansi(41) + "Please Wait a sec Raven Kade...\r\n";
const std::string kContinuing = "\n\r" + Ansi(43) + "Continuing...\r\n\n\r";
// Expected in place of the continuing line when the session ends from inside the functions, by
// menu choice B or by Alt-D.
const std::string kGoodbye =
    "\x1b[2J" + Ansi(42) + "Returning to BBS Program " + Ansi(47) + "\xF9 " + Ansi(41) + "Please Wait...\r\n";

// Alt-E from a key wait; the wait then ends with a key from the caller.
std::optional<int> AltEFromKeyWait(DoorSession& session, const std::string& keys) {
  // Both sides' keys are queued before Run starts, so Alt-E has to be taken ahead of the caller's
  // waiting "k". That "k" must also survive the password prompt and the menu, which is what the
  // later check on key proves.
  session.PressKeys(AltKey(kAltE) + keys);
  session.CallerTypes("k");
  std::uint8_t key = 0;
  const auto status = session.Run([&] { key = session.Door().Input().GetKey(); });
  // An empty status means the body returned normally. With a status the call ended inside GetKey,
  // key is still 0, and there is nothing to compare.
  if (!status) {
    EXPECT_EQ(key, 'k');
  }
  return status;
}

TEST(OnlineSysOpFunctions, EternalLimboWritesTheRecordAndEndsTheCall) {
  DoorSession session;
  PlayerRecord& r = session.Record();
  // The fields start at values the function has to change: 9, 9 and 777 must become 0, and the
  // flag must go from 0 to 1. Cash is a bystander that must come through unchanged.
  r.Set(PlayerRecord::kByte4, std::uint8_t{9});
  r.Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{0});
  r.Set(PlayerRecord::kByte378, std::uint8_t{9});
  r.Set(PlayerRecord::kWord379, std::uint16_t{777});
  r.Set(PlayerRecord::kCash, std::int32_t{4321});

  // Enter closes the password, but the menu choice "b" acts on the single key. Status 0 shows that
  // the call ended there.
  EXPECT_EQ(AltEFromKeyWait(session, "sesame\rb"), 0);

  const PlayerRecord stored = session.StoredRecord(DoorSession::kPlayerSlot);
  EXPECT_EQ(stored.Get(PlayerRecord::kLocation), 200);
  EXPECT_EQ(stored.Get(PlayerRecord::kPosX), 5);
  EXPECT_EQ(stored.Get(PlayerRecord::kPosY), 5);
  EXPECT_EQ(stored.Get(PlayerRecord::kByte4), 0);
  EXPECT_EQ(stored.Get(PlayerRecord::kEternalLimboFlag), 1);
  EXPECT_EQ(stored.Get(PlayerRecord::kByte378), 0);
  EXPECT_EQ(stored.Get(PlayerRecord::kWord379), 0);
  // r refers to the live record, so this proves that memory and storage agree in each field,
  // including the 4321 in cash that no line above checks.
  EXPECT_EQ(stored, r);  // the whole record
  // The neighbouring slot guards against a write at the wrong record position.
  EXPECT_EQ(session.StoredRecord(DoorSession::kPlayerSlot + 1).Get(PlayerRecord::kPlayerName), "NOBODY");
  // The caller's flags were back before the line was given back: goodbye.
  EXPECT_EQ(session.CallerReceived(), kPleaseWait + kGoodbye);
  EXPECT_TRUE(session.PortGivenBack());
  EXPECT_FALSE(session.Door().State().Flags().LocalOnly);
}

TEST(OnlineSysOpFunctions, WrongPasswordIsToldLocallyAndTheCallerContinues) {
  DoorSession session;
  // Local output is silenced beforehand, yet the prompt and the refusal must still show on the
  // SysOp's screen, and the flag must be set again afterwards.
  session.Door().State().SetLocalSilent(true);
  EXPECT_EQ(AltEFromKeyWait(session, "sesam\r"), std::nullopt);

  EXPECT_EQ(session.CallerReceived(), kPleaseWait + kContinuing);
  EXPECT_FALSE(session.Door().State().Flags().LocalOnly);
  EXPECT_TRUE(session.Door().State().Flags().LocalSilent);
  const Rows rows = session.ScreenText();
  // Rows up to index 3 are read below, so a shorter screen must stop the test here instead of
  // indexing past the end.
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[1], "Enter SysOp Password \xF9 *****");
  EXPECT_EQ(rows[3], "Incorrect Password.");
  EXPECT_EQ(session.AttrAt(0, 3) & 0x0F, 12);
  EXPECT_EQ(session.AttrAt(0, 1) & 0x0F, 2);
}

// One password attempt. The accepted field sets the expected result and also decides which keys
// are sent, because only an accepted password opens a menu that has to be left.
struct PasswordCase {
  std::string configured;
  std::string typed;
  bool accepted;
};

TEST(OnlineSysOpFunctions, PasswordIgnoresLetterCaseAndLooksAtEightyCharacters) {
  // "Sesame " is refused, so a trailing blank counts and is not trimmed. In the last case 80
  // letters match apart from case and the 81st, "Z", makes no difference.
  const PasswordCase cases[] = {
      {"Sesame", "SESAME", true},
      {"Sesame", "sesame", true},
      {"Sesame", "Sesame ", false},
      {"Sesame", "", false},
      {std::string(80, 'k'), std::string(80, 'K') + "Z", true},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.typed);
    DoorSession session;
    session.Config().Set(gamedata::GameConfig::kSysOpPassword, std::string_view(c.configured));
    // The "*" is sent only when the menu will open. After a refusal it would stay in the local
    // queue and end the key wait in place of the caller's "k".
    EXPECT_EQ(AltEFromKeyWait(session, c.typed + (c.accepted ? "\r*" : "\r")), std::nullopt);
    const auto rows = session.ScreenText();
    // A refused attempt leaves the password prompt on the screen, so the menu title in row 0 tells
    // the two outcomes apart.
    const bool menu_shown = !rows.empty() && rows[0] == "Online SysOp Functions";
    EXPECT_EQ(menu_shown, c.accepted);
    EXPECT_EQ(session.CallerReceived(), kPleaseWait + kContinuing);
  }
}

TEST(OnlineSysOpFunctions, MenuAndExit) {
  DoorSession session;
  EXPECT_EQ(AltEFromKeyWait(session, "sesame\r*"), std::nullopt);
  const Rows rows = session.ScreenText();
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + 8),
            (Rows{
                "Online SysOp Functions",
                "",
                "  [A] Calls Left Today",
                "  [B] LogOff/End Session in \"Eternal Limbo\"",
                "  [C] Instantaneous Zap to Complex",
                "  [*] Exit the Online Sysop Functions",
                "",
                "Online SysOp Functions \xF9 ExitSysOpFunc",
            }));
  EXPECT_EQ(session.AttrAt(2, 2) & 0x0F, 1);   // "  ["
  EXPECT_EQ(session.AttrAt(3, 2) & 0x0F, 11);  // the key
  EXPECT_EQ(session.AttrAt(6, 2) & 0x0F, 3);   // the text
  // Column 25 is the first letter of the choice's name: the title fills columns 0 to 21, and the
  // bullet stands at 23 between two blanks.
  EXPECT_EQ(session.AttrAt(25, 7) & 0x0F, 15);
  EXPECT_EQ(session.CallerReceived(), kPleaseWait + kContinuing);
}

TEST(OnlineSysOpFunctions, WithUnlimitedCallsThereIsNoALine) {
  DoorSession session;
  session.Config().Set(gamedata::GameConfig::kCallsPerDay, std::int16_t{0});
  // The "a" must be ignored while its line is absent, and Enter then leaves the menu just as "*"
  // does. If "a" were still accepted, Enter would answer the number prompt and the count would no
  // longer be 4.
  EXPECT_EQ(AltEFromKeyWait(session, "sesame\ra\r"), std::nullopt);
  const Rows rows = session.ScreenText();
  ASSERT_GE(rows.size(), 7u);
  // Without the first entry the rest moves up one row, so B stands in row 2 and the prompt in row
  // 6 instead of 7.
  EXPECT_EQ(rows[2], "  [B] LogOff/End Session in \"Eternal Limbo\"");
  EXPECT_EQ(rows[6], "Online SysOp Functions \xF9 ExitSysOpFunc");
  EXPECT_EQ(session.Record().Get(PlayerRecord::kCallsLeft), 4);
}

TEST(OnlineSysOpFunctions, CallsLeftTakesAWholeNumberOrZero) {
  // Leading blanks, a sign and a "$" for hexadecimal are accepted, so " -$a" gives -10. One bad
  // character spoils the whole entry: "12x" gives 0, not 12, and so does the trailing blank in "7
  // ". The value must fit a signed 16-bit number: 32767 is kept, 40000 becomes 0.
  const std::pair<std::string, int> cases[] = {
      {"7", 7}, {"  7", 7}, {"12x", 0}, {"", 0}, {"-3", -3}, {"+9", 9},
      {"7 ", 0}, {"$1F", 31}, {" -$a", -10}, {"$", 0}, {"x12", 0}, {"32767", 32767}, {"40000", 0},
  };
  for (const auto& [typed, calls] : cases) {
    SCOPED_TRACE("\"" + typed + "\"");
    DoorSession session;
    EXPECT_EQ(AltEFromKeyWait(session, "sesame\ra" + typed + "\r*"), std::nullopt);
    EXPECT_EQ(session.Record().Get(PlayerRecord::kCallsLeft), calls);
    // The change stays in memory. The stored record keeps 4, unlike with choice B, which writes
    // the record at once.
    EXPECT_EQ(session.StoredRecord(DoorSession::kPlayerSlot).Get(PlayerRecord::kCallsLeft), 4);
  }
}

TEST(OnlineSysOpFunctions, CallsLeftScreen) {
  DoorSession session;
  EXPECT_EQ(AltEFromKeyWait(session, "sesame\ra  7\r*"), std::nullopt);
  // The menu is drawn again after the change; the transcript keeps the
  // screen that was cleared.
  const std::string transcript = session.Console().Transcript();
  // The typed blanks are echoed, hence three spaces before the 7. The transcript gives the bullet
  // as a Unicode character, while the screen rows hold it as the byte F9h.
  EXPECT_NE(transcript.find("Online SysOp Functions ∙ CallsLeft\n\nCurrent Calls Left Today - 4\n"
                            "    New Calls Left Today -   7\n"),
            std::string::npos)
      << transcript;
}

TEST(OnlineSysOpFunctions, AFunctionKeyInTheMenuChoosesNothing) {
  DoorSession session;
  EXPECT_EQ(AltEFromKeyWait(session, "sesame\r" + AltKey(kF8) + "*"), std::nullopt);  // F8 is 0, 42h ("B")
  // If the second byte of F8 were read as a letter, choice B would run, end the call and set the
  // location to 200.
  EXPECT_EQ(session.Record().Get(PlayerRecord::kLocation), 7);
  EXPECT_EQ(session.CallerReceived(), kPleaseWait + kContinuing);
}

TEST(OnlineSysOpFunctions, ZapMarksTheRecordInMemory) {
  DoorSession session;
  // No "*" follows, because choice C leaves the menu by itself.
  EXPECT_EQ(AltEFromKeyWait(session, "sesame\rc"), std::nullopt);
  EXPECT_EQ(session.Record().Get(PlayerRecord::kWord379), 20001);
  EXPECT_EQ(session.StoredRecord(DoorSession::kPlayerSlot).Get(PlayerRecord::kWord379), 0);
  EXPECT_EQ(session.CallerReceived(), kPleaseWait + kContinuing);
  EXPECT_FALSE(session.Door().State().Flags().LocalOnly);
}

// The SysOp hangs up from the password prompt: the line gets the caller's
// flags back first, so the caller is told goodbye.
TEST(OnlineSysOpFunctions, HangUpFromThePasswordPromptSaysGoodbyeToTheCaller) {
  DoorSession session;
  EXPECT_EQ(AltEFromKeyWait(session, "ses" + AltKey(kAltD)), 0);
  // The continuing line must be absent: the goodbye comes directly after the wait message,
  // although the password was only half typed.
  EXPECT_EQ(session.CallerReceived(), kPleaseWait + kGoodbye);
  EXPECT_FALSE(session.Door().State().Flags().LocalOnly);
}

TEST(OnlineSysOpFunctions, OpenedAgainFromThePasswordPromptStillGivesTheLineBack) {
  DoorSession session;
  // The second Alt-E is pressed at the first password prompt. The first "sesame", Enter and "*"
  // serve the inner run, the second set the outer prompt it returns to.
  EXPECT_EQ(AltEFromKeyWait(session, AltKey(kAltE) + "sesame\r*" + "sesame\r*"), std::nullopt);
  EXPECT_FALSE(session.Door().State().Flags().LocalOnly);
  // Two runs, but the caller is told to wait once and to continue once.
  EXPECT_EQ(session.CallerReceived(), kPleaseWait + kContinuing);
}

}  // namespace
