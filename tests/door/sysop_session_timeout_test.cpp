// The caller's three-minute keyboard time-out during a door session, seen
// from the caller's end of the line and in Time.Log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_session_fixture.h"
#include "door/key_input.h"

namespace {

using door_test::Ansi;
using door_test::DoorSession;
using gamedata::PlayerRecord;

TEST(DoorSessionTimeout, ThreeIdleMinutesEndTheCallWithALogEntry) {
  DoorSession session;
  pc::DateTime start = DoorSession::StartTime();
  // From 10:58:30 the three minutes end at 11:01:30, across the hour, so a wait reckoned from
  // minutes and seconds alone would see the time jump backwards here.
  start.hour = 10;
  start.minute = 58;
  start.second = 30;
  session.Clock().Set(start);
  // Each reading moves the clock on by 1000 ms, so three idle minutes are over after about 180
  // readings instead of 180 real seconds.
  session.Clock().SetStepPerReadingMs(1000);
  // Any location other than 1 would do: the 1 expected below then shows that ending the call
  // changed it.
  session.Record().Set(PlayerRecord::kLocation, std::int16_t{200});

  const auto status = session.Run([&] { session.Door().Input().GetKey(); },
                                  [&] { session.CallerReadUntil("Please Wait...\r\n", std::chrono::seconds(20)); });

  EXPECT_EQ(status, 0);
  // The whole list is compared, so an extra entry fails the test just as a missing one does.
  EXPECT_EQ(session.TimeLogEntries(), std::vector<std::string>{"  - Keyboard TimeOut/Logoff"});
  EXPECT_EQ(session.Record().Get(PlayerRecord::kLocation), 1);
  EXPECT_EQ(session.Record().Get(PlayerRecord::kPosX), DoorSession::kLimboExitX);
  EXPECT_EQ(session.Record().Get(PlayerRecord::kPosY), DoorSession::kLimboExitY);
  EXPECT_TRUE(session.PortGivenBack());
}

TEST(DoorSessionTimeout, TheCallerIsToldBeforeTheGoodbye) {
  DoorSession session;
  session.Clock().SetStepPerReadingMs(1000);
  EXPECT_EQ(session.Run([&] { session.Door().Input().GetKey(); }), 0);
  EXPECT_EQ(session.CallerReceived(),
            "\n\r\n\r" + Ansi(41) + "Three Minute Keyboard Timeout - Logging Off.\r\n" + "\x1b[2J" + Ansi(42) +
                "Returning to BBS Program " + Ansi(47) + "\xF9 " + Ansi(41) + "Please Wait...\r\n");
}

}  // namespace
