/*
 * Builds a complete door session for tests and lets a test play both the SysOp and the caller. The
 * constructor lays out a temporary drive C:, feeds the console from a pipe, wires COM1 to a pty
 * and has the door take the port over. Run then drives the program's flow on the calling thread
 * while an optional script types and reads at the far ends from a second thread. Caller output
 * gathers in one buffer that the read methods consume, while the screen and file readers inspect
 * what the session left behind. The clock and the write end of the key pipe are each guarded by a
 * mutex because both threads may use them.
 */
#include "door/door_session_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "gamedata/record_file.h"
#include "gamedata/records.h"
#include "pc/console/console_backend.h"
#include "pc/base/io_error.h"
#include "pc/machine/port_map.h"
#include "pc/machine/uart8250.h"

namespace door_test {

namespace {

using gamedata::GameConfig;
using gamedata::PlayerRecord;

constexpr std::uint16_t kCom1LineStatus = pc::kComPorts[0].base + pc::UartRegister::kLineStatus;
// The constructor writes slots 0 to 400, which is 401 records, so that TimeLogEntries can read any
// slot up to this one.
constexpr std::uint32_t kTimeLogLastSlot = 400;
constexpr std::uint8_t kIrq4Vector = 0x0C;  // COM1's IRQ 4

std::filesystem::path MakeSessionFolder() {
  // mkdtemp overwrites the X's in place, so the pattern must be a writable string and afterwards
  // holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "door-session-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::canonical(pattern);
}

}  // namespace

std::string AltKey(pc::ScanCode scan) { return pc::KeyBytes(pc::Key::Extended(scan)); }

std::string Ansi(std::uint8_t colour_code) {
  // Codes from 40 up mean the bright form of the colour ten lower: 41 gives ESC "[1;31;40m", while
  // 36 gives ESC "[0;36;40m".
  const bool bright = colour_code >= 40;
  const int colour = bright ? colour_code - 10 : colour_code;
  return "\x1b[" + std::string(bright ? "1" : "0") + ";" + std::to_string(colour) + ";40m";
}

// Returns the time before the step is applied, so with a step of 250 ms the first reading after
// Set is exactly the time that was set and the second is 250 ms later.
pc::DateTime SessionClock::Now() {
  std::lock_guard lock(mutex_);
  const pc::DateTime now = clock_.Now();
  if (step_ms_ > 0) clock_.AdvanceMs(step_ms_);
  return now;
}

void SessionClock::SleepMs(int delay_ms) {
  std::lock_guard lock(mutex_);
  clock_.SleepMs(delay_ms);
}

int SessionClock::MsUntilNextSecond() {
  std::lock_guard lock(mutex_);
  // A stepping clock moves with every reading: look again soon. A still one
  // never reaches a new second; idle waits wake now and then regardless.
  return step_ms_ > 0 ? 1 : 50;
}

void SessionClock::Set(const pc::DateTime& now) {
  std::lock_guard lock(mutex_);
  clock_.Set(now);
}

void SessionClock::SetStepPerReadingMs(int step_ms) {
  std::lock_guard lock(mutex_);
  step_ms_ = step_ms;
}

pc::DateTime DoorSession::StartTime() {
  pc::DateTime start;
  start.year = 1995;
  start.month = 3;
  start.day = 15;
  start.day_of_week = 3;
  start.hour = 10;
  start.minute = 20;
  start.second = 30;
  return start;
}

// The folder has to exist before dos_ maps it as C:, and player_ is built on dos_, so the member
// order in the class matters. The body then goes from files to console to wire, because the door
// needs all of them when it is created.
DoorSession::DoorSession(std::string sysop_keys)
    : folder_(MakeSessionFolder()),
      dos_(pc::DriveTable::Parse("C=" + folder_.string()), folder_),
      player_(dos_) {
  clock_.Set(StartTime());

  config_.Set(GameConfig::kSysOpName, kSysOpName);
  config_.Set(GameConfig::kSysOpPassword, kSysOpPassword);
  config_.Set(GameConfig::kTimeKeysOn, std::string_view("Yes"));
  config_.Set(GameConfig::kCallsPerDay, std::int16_t{5});
  config_.Set(GameConfig::kGraphicsMode, 'Y');
  config_.Set(GameConfig::kPasswordEcho, '*');
  config_.Set(GameConfig::kTimeLogOn, true);
  config_.Set(GameConfig::kTimeLogMax, std::int16_t{100});
  config_.Set(GameConfig::kHangUpOnExit, false);
  config_.Set(GameConfig::kCommType, std::int16_t{1});
  config_.Set(GameConfig::kComPort, std::int16_t{1});
  config_.Set(GameConfig::kPositionTable.At(1), kLimboExitX);
  config_.Set(GameConfig::kPositionTable.At(2), kLimboExitY);

  // Users.Dat with the player in his slot and other players around him.
  PlayerRecord& record = player_.Record();
  record.Set(PlayerRecord::kPlayerName, kPlayerName);
  record.Set(PlayerRecord::kLocation, std::int16_t{7});
  record.Set(PlayerRecord::kPosX, std::int16_t{3});
  record.Set(PlayerRecord::kPosY, std::int16_t{4});
  record.Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{1});
  record.Set(PlayerRecord::kSysOpAccess, true);
  record.Set(PlayerRecord::kCallsLeft, std::int16_t{4});
  {
    gamedata::RecordFile users(dos_, PlayerRecord::kSize);
    users.Create("C:\\Users.Dat");
    // Records are written in sequence, so the loop count is the slot number: slot 0 has an empty
    // name, 1, 2 and 4 are "NOBODY", and 3 is the player. The neighbours let a test notice a write
    // to the wrong slot.
    for (std::uint8_t slot = 0; slot <= kPlayerSlot + 1; ++slot) {
      PlayerRecord other;
      other.Set(PlayerRecord::kPlayerName, std::string_view(slot == 0 ? "" : "NOBODY"));
      users.Write(slot == kPlayerSlot ? record : other);
    }
    users.Close();
    gamedata::RecordFile time_log(dos_, gamedata::TimeLogRecord::kSize);
    time_log.Create("C:\\Time.Log");
    const gamedata::TimeLogRecord blank;
    for (std::uint32_t slot = 0; slot <= kTimeLogLastSlot; ++slot) time_log.Write(blank);
    time_log.Close();
  }
  if (player_.UsersFile().OpenExisting("C:\\Users.Dat") != pc::DosError::kNone) {
    throw std::runtime_error("Users.Dat did not open");
  }
  player_.SetPlayerSlot(kPlayerSlot);
  player_.SetCurrentPlayerName(kPlayerName);
  // The limit is 11:00, which leaves 39 minutes 30 seconds from StartTime.
  player_.SetTimeLimit(11, 0);

  int pipe_fds[2] = {-1, -1};
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  key_pipe_read_ = pipe_fds[0];
  key_pipe_write_ = pipe_fds[1];
  // The console does not exist yet, so these keys wait in the pipe's own buffer; a string larger
  // than that buffer would block here.
  PressKeys(sysop_keys);
  auto backend = std::make_unique<pc::ConsoleBackend>();
  backend->keys = pc::MakeFdKeySource(key_pipe_read_, false);
  backend->display = pc::MakeMemoryTranscriptDisplay();
  console_ = std::make_unique<pc::Console>(std::move(backend), clock_);

  // O_NOCTTY keeps the pty from becoming the test process's controlling terminal, so that hanging
  // up does not signal the tests.
  caller_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (caller_fd_ < 0 || ::grantpt(caller_fd_) != 0 || ::unlockpt(caller_fd_) != 0) {
    throw std::runtime_error("no pty");
  }
  machine_.AttachWire(1, pc::SerialWire::OpenTty(::ptsname(caller_fd_)));

  door_ = std::make_unique<door::Door>(door::DoorPlatform{*console_, clock_, dos_, machine_}, config_,
                                       player_);
  door_->Screen().ScreenInit();
  door_->State().SetColour(true, false);
  door_->State().SetCallerOnLine(true);
  door_->State().SetLocalSilent(false);
  door_->StartLine();
  // Must be read before OpenComPort replaces the vector, since PortGivenBack compares against this
  // value. The same comparison right after opening proves the takeover: an unchanged vector means
  // it did not happen.
  bbs_irq4_vector_ = machine_.Vectors().Get(kIrq4Vector);
  if (!door_->OpenComPort(1) || PortGivenBack()) throw std::runtime_error("COM1 was not taken over");
  if (door_->TimeLogFile().OpenExisting("C:\\Time.Log") != pc::DosError::kNone) {
    throw std::runtime_error("Time.Log did not open");
  }
}

DoorSession::~DoorSession() {
  door_.reset();  // gives COM1 back before the machine goes
  DropCarrier();
  EndKeys();
  // The console's key source reads from key_pipe_read_, so the console goes before that descriptor
  // is closed.
  console_.reset();
  if (key_pipe_read_ >= 0) ::close(key_pipe_read_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool DoorSession::PortGivenBack() { return machine_.Vectors().Get(kIrq4Vector) == bbs_irq4_vector_; }

// Loops because a pipe may accept only part of the bytes. The lock is held throughout, so EndKeys
// cannot close the descriptor between two writes.
void DoorSession::PressKeys(std::string_view keys) {
  std::lock_guard lock(key_pipe_mutex_);
  if (key_pipe_write_ < 0) throw std::logic_error("the SysOp's keys have ended");
  std::size_t done = 0;
  while (done < keys.size()) {
    const auto put = ::write(key_pipe_write_, keys.data() + done, keys.size() - done);
    if (put <= 0) throw std::runtime_error("key pipe write failed");
    done += static_cast<std::size_t>(put);
  }
}

// Closing the write end lets the reader take the keys still buffered and then see the end of
// input. Run and the destructor both call this, so a second call has to do nothing.
void DoorSession::EndKeys() {
  std::lock_guard lock(key_pipe_mutex_);
  if (key_pipe_write_ >= 0) ::close(key_pipe_write_);
  key_pipe_write_ = -1;
}

// The keys have ended by the time this returns, so a later Run on the same session cannot press
// more. If body throws anything but ProgramEnd, that exception is passed on and a failure of the
// script is dropped.
std::optional<int> DoorSession::Run(const std::function<void()>& body,
                                    const std::function<void()>& script) {
  std::exception_ptr script_failure;
  std::thread script_thread;
  if (script) {
    script_thread = std::thread([&] {
      try {
        script();
      } catch (...) {
        // An exception leaving a thread's function would terminate the whole test program, so it
        // is kept here and rethrown by Run on its own thread.
        script_failure = std::current_exception();
        DropCarrier();
      }
      EndKeys();
    });
  } else {
    EndKeys();
  }
  std::optional<int> status;
  try {
    body();
  } catch (const pc::ProgramEnd& end) {
    status = end.Status();
  } catch (...) {
    // Destroying a thread that is still joinable terminates the program, and the script also
    // refers to locals of this function, so it is joined before the exception moves on.
    if (script_thread.joinable()) script_thread.join();
    throw;
  }
  if (script_thread.joinable()) script_thread.join();
  // script_failure is read only after the join, so it needs no lock. It takes precedence over the
  // status of a body that ended normally.
  if (script_failure) std::rethrow_exception(script_failure);
  return status;
}

void DoorSession::CallerTypes(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto put = ::write(caller_fd_, bytes.data() + done, bytes.size() - done);
    if (put <= 0) throw std::runtime_error("the caller could not type");
    done += static_cast<std::size_t>(put);
  }
}

// Makes one read of at most 4096 bytes after waiting up to the given time. Silence, a failed read
// and a hang-up all come back as an empty string.
std::string DoorSession::DrainCaller(std::chrono::milliseconds wait) {
  if (caller_fd_ < 0) return {};
  pollfd entry{caller_fd_, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return {};
  char buffer[4096];
  const auto n = ::read(caller_fd_, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Looks in the buffer before the line, so text that arrived earlier is found without waiting.
// Bytes after the marker stay for the next read: with "Name: Bob" buffered and the marker "Name:
// ", the call returns "Name: " and keeps "Bob".
std::string DoorSession::CallerReadUntil(std::string_view marker, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const std::size_t at = caller_buffer_.find(marker);
    if (at != std::string::npos) {
      const std::size_t end = at + marker.size();
      std::string got = caller_buffer_.substr(0, end);
      caller_buffer_.erase(0, end);
      return got;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      throw std::runtime_error("the caller never received \"" + std::string(marker) + "\"; got \"" +
                               caller_buffer_ + "\"");
    }
    // Short waits of at most 50 ms let the marker be looked for again soon, and a marker split
    // over two reads is still found because the pieces are joined in the buffer.
    caller_buffer_ += DrainCaller(std::min(left, std::chrono::milliseconds(50)));
  }
}

std::string DoorSession::CallerReceived() {
  // Output still inside the UART would be missed by the drain below, which stops at the first 20
  // ms of silence.
  machine_.Bus().WaitForBits(kCom1LineStatus, pc::Lsr::kTransmitterEmpty, std::chrono::seconds(3));
  for (std::string more = DrainCaller(std::chrono::milliseconds(20)); !more.empty();
       more = DrainCaller(std::chrono::milliseconds(20))) {
    caller_buffer_ += more;
  }
  std::string got;
  got.swap(caller_buffer_);
  return got;
}

// The descriptor is set to -1 so that the destructor can call this again after a test or a failed
// script has already hung up.
void DoorSession::DropCarrier() {
  if (caller_fd_ >= 0) ::close(caller_fd_);
  caller_fd_ = -1;
}

std::string DoorSession::ScreenRow(int row) const {
  const pc::ScreenModel& screen = console_->Screen();
  std::string text;
  for (int column = 0; column < pc::ScreenModel::kColumns; ++column) {
    text.push_back(static_cast<char>(screen.CharAt(column, row)));
  }
  // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole row is erased
  // and an empty string results.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::uint8_t DoorSession::AttrAt(int column, int row) const { return console_->Screen().AttrAt(column, row); }

std::vector<std::string> DoorSession::ScreenRows() const {
  std::vector<std::string> rows;
  for (int row = 0; row < pc::ScreenModel::kRows; ++row) rows.push_back(ScreenRow(row));
  return rows;
}

// Only empty rows at the bottom are removed. Blank rows above the text stay, so an index into the
// result is still the screen row.
std::vector<std::string> DoorSession::ScreenText() const {
  std::vector<std::string> rows = ScreenRows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Reads through a file of its own, leaving the position of the player's open Users.Dat alone. The
// result is what was written to disk, which can differ from Record() in memory.
gamedata::PlayerRecord DoorSession::StoredRecord(std::uint8_t slot) {
  gamedata::RecordFile users(dos_, PlayerRecord::kSize);
  if (users.OpenExisting("C:\\Users.Dat") != pc::DosError::kNone) throw std::runtime_error("no Users.Dat");
  PlayerRecord record;
  users.SeekSlot(slot);
  users.Read(record);
  users.Close();
  return record;
}

std::vector<std::string> DoorSession::TimeLogEntries() {
  gamedata::RecordFile log(dos_, gamedata::TimeLogRecord::kSize);
  if (log.OpenExisting("C:\\Time.Log") != pc::DosError::kNone) throw std::runtime_error("no Time.Log");
  std::vector<std::string> entries;
  // Starts at 1 because slot 0 holds no entry, though it does exist in the file.
  for (std::uint32_t slot = 1; slot <= kTimeLogLastSlot; ++slot) {
    gamedata::TimeLogRecord record;
    log.SeekSlot(slot);
    log.Read(record);
    if (record.Get(gamedata::TimeLogRecord::kInUse) == gamedata::InUseMarker) {
      entries.push_back(record.Get(gamedata::TimeLogRecord::kText));
    }
  }
  log.Close();
  return entries;
}

}  // namespace door_test
