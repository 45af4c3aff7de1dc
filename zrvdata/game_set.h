// The files of one game as the data tool sees them: ZORVANE.CFG and
// ZRVTERM.CFG in the game directory, the data, message and log files under
// the folders of ZORVANE.CFG, and the Area<n>.Mes of the message bases. All
// reading here is plain reading: nothing is opened for writing. Files are
// read with sized reads in pieces of whole records, so a run holds at most a
// piece of a file (and never more than the largest game file) at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/dos/dos.h"
#include "zrvdata/fields.h"

namespace zrvdata {

inline constexpr std::string_view kTermConfigName = "ZRVTERM.CFG";
inline constexpr int kMessageBaseCount = 20;

// One data, message or log file of the game.
struct GameFile {
  std::string name;          // as the kit's messages spell it: "Users.Dat"
  std::string dos_path;      // directory text + name (CP437)
  const RecordTable* table = nullptr;
  std::uint32_t initial_slots = 0;  // slots 1 to this in a new game
  bool required = true;             // false: Time.Log while the time log is off
};

// The fixed files (every kind of the initial set, the fort file under
// Bases.Dat when only that name is there), in the order the scan checks them.
std::vector<GameFile> FixedGameFiles(const pc::Dos& dos, const gamedata::GameConfig& config);
// The message file of message base n (1 to 20).
GameFile AreaFile(const gamedata::GameConfig& config, int base);
// "Area12.Mes".
std::string AreaFileName(int base);
// The message bases (1 to 20) whose slot of MsgBases.Dat (its bytes, as far
// as they go) is in use, in order.
std::vector<int> MessageBasesInUse(std::span<const std::uint8_t> msg_bases);
// The same read from the file at msg_bases_path (its first slots only);
// none when it is missing or cannot be read, which its own reader reports.
std::vector<int> MessageBasesInUse(const pc::Dos& dos, std::string_view msg_bases_path);

// The game folder: the host folder that holds ZORVANE.CFG (the current
// directory), as a canonical absolute path.
std::filesystem::path GameFolderOf(const pc::Dos& dos);
// Whether the canonical host path lies in the canonical folder (or is it).
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The host path a DOS path names; nullopt when a folder on the way is missing.
std::optional<std::filesystem::path> HostPathOf(const pc::Dos& dos, std::string_view dos_path);
bool GameFileExists(const pc::Dos& dos, std::string_view dos_path);

// How much of a file is read at once: whole records of at most this many
// bytes.
inline constexpr std::size_t kPieceBytes = 1 << 20;

// A game file open for reading: a regular file (a FIFO, device or folder in
// its place is refused without blocking) of at most the largest game file's
// length, checked before anything is read.
class GameFileReader {
 public:
  // nullopt when the file does not exist; any other failure to open it is
  // the I/O error report (pc::IoError) naming it.
  static std::optional<GameFileReader> Open(const pc::Dos& dos, std::string_view dos_path);
  GameFileReader(GameFileReader&& other) noexcept;
  GameFileReader& operator=(GameFileReader&& other) noexcept;
  GameFileReader(const GameFileReader&) = delete;
  GameFileReader& operator=(const GameFileReader&) = delete;
  ~GameFileReader();

  // The length the file had when it was opened.
  std::uint64_t Size() const { return size_; }
  const std::filesystem::path& HostPath() const { return host_path_; }
  // Fills buffer from where the last read ended, as far as the file goes;
  // returns how many bytes it holds (fewer only at the end of the file).
  std::size_t Read(std::span<std::uint8_t> buffer);
  // The same from a byte offset, leaving the position of Read alone.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer);

 private:
  GameFileReader(int fd, std::string dos_path, std::filesystem::path host_path, std::uint64_t size);
  [[noreturn]] void Fail(int host_errno) const;

  int fd_ = -1;
  std::string dos_path_;
  std::filesystem::path host_path_;
  std::uint64_t size_ = 0;
};

// Calls each(slot, record) for every whole record of the file in slot
// order, from slot 0, reading it in pieces; a cut-off tail is no record.
// Returns the bytes read in all.
std::uint64_t ForEachRecord(GameFileReader& reader, std::size_t record_size,
                            const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& each);

// The whole file; nullopt when it does not exist. Any other failure to read
// it is the I/O error report (pc::IoError).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const pc::Dos& dos,
                                                       std::string_view dos_path);
// A file a subcommand cannot do without, open; when it is not there, the
// I/O error report 103 (file not open) that names why it is not.
GameFileReader OpenRequired(const pc::Dos& dos, std::string_view dos_path);

// A DOS path or game text (CP437) for the host's eyes: UTF-8, every byte as
// the screen draws it (a control byte as its picture).
std::string Shown(std::string_view cp437);

// Loads ZORVANE.CFG as every program does. When it cannot be opened, the
// other programs' message ("Please load Config.Exe and configure this
// system.") goes to err and the I/O error report 103 (file not open), which
// names the DOS error of the failed open, is thrown.
gamedata::GameConfig LoadConfigOrReport(pc::Dos& dos, std::ostream& err);

}  // namespace zrvdata
