// The SysOp's live controls while the door waits for a key: the hot keys,
// chat, the help screen, the player screens, the system report and the
// online SysOp functions. All but the chat show on the local console only.
#pragma once

namespace door {

class Door;

class SysOpControls {
 public:
  explicit SysOpControls(Door& door) : door_(door) {}

  void HotKeyDispatch();
  void SysOpChat();
  void PressEnterPrompt();
  void ShowSysOpHelp();
  void ShowPlayerStats();
  void ShowPersonalStats();
  void ShowMiscItems();
  void ShowSystemReport();
  void OnlineSysOpFunctions();

 private:
  Door& door_;
};

}  // namespace door
