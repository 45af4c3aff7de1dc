// The door flags: the door's state that most of its parts read.
#pragma once

namespace door {

// The door flags, one Boolean each.
struct DoorFlags {
  bool AnsiOn = false;        // colour sequences are produced
  bool AvatarOn = false;      // ... as AVATAR commands instead of ANSI
  bool LocalOnly = false;     // no caller: nothing goes to or comes from the line
  bool LocalSilent = false;   // nothing is shown locally; ordinary local keys are ignored
  bool UseFossil = false;     // the line goes through the FOSSIL driver
};

}  // namespace door
