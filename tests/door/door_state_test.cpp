// The door state's operations that no whole-door test reaches on its own:
// colour from GraphicsMode, and the line held for the console when the
// SysOp opens the online functions again from inside them.
#include <gtest/gtest.h>

#include "door/door_state.h"
#include "gamedata/game_config.h"

namespace {

using door::DoorState;
using gamedata::GameConfig;

TEST(DoorState, GraphicsModeTurnsColourOnOnlyForAOrY) {
  for (const char mode : {'A', 'Y', 'N', 'a', 'y', 'X', '\0'}) {
    SCOPED_TRACE(static_cast<int>(mode));
    GameConfig config;
    config.Set(GameConfig::kGraphicsMode, mode);
    DoorState state;
    state.StartLocal();
    state.ApplyGraphicsMode(config);
    EXPECT_EQ(state.Flags().AnsiOn, mode == 'A' || mode == 'Y');
    EXPECT_FALSE(state.Flags().AvatarOn);
    EXPECT_TRUE(state.Flags().LocalOnly);
    EXPECT_FALSE(state.Flags().LocalSilent);
  }
}

// A caller on line with the local screen silent opens the functions, and
// again from their password prompt: each release gives back what its hold
// found, and a hang-up from the inner prompt gives the line back with the
// caller's own flags, not the held ones.
TEST(DoorState, NestedConsoleHoldsGiveTheCallersFlagsBack) {
  const auto caller_on_line = [](DoorState& state) {
    state.SetCallerOnLine(true);
    state.SetLocalSilent(true);
  };
  {
    DoorState state;
    caller_on_line(state);
    const door::DoorFlags outer = state.HoldLineForConsole();
    const door::DoorFlags inner = state.HoldLineForConsole();
    EXPECT_TRUE(state.Flags().LocalOnly);
    EXPECT_FALSE(state.Flags().LocalSilent);
    state.ReleaseLine(inner);
    EXPECT_TRUE(state.Flags().LocalOnly);  // still held by the outer one
    EXPECT_FALSE(state.Flags().LocalSilent);
    state.ReleaseLine(outer);
    EXPECT_FALSE(state.Flags().LocalOnly);
    EXPECT_TRUE(state.Flags().LocalSilent);
  }
  {
    DoorState state;
    caller_on_line(state);
    state.HoldLineForConsole();
    state.HoldLineForConsole();
    state.GiveLineBackToCaller();  // Alt-D at the inner password prompt
    EXPECT_FALSE(state.Flags().LocalOnly);
    EXPECT_TRUE(state.Flags().LocalSilent);
  }
}

TEST(DoorState, NothingHeldLeavesTheFlagsOnAHangUp) {
  DoorState state;
  state.StartLocal();
  state.GiveLineBackToCaller();
  EXPECT_TRUE(state.Flags().LocalOnly);
}

}  // namespace
