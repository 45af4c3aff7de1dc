// What the setup and termcfg tests share: a real temporary folder, its files
// as bytes, and runs of a built program with piped keys in a chosen folder.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/unprivileged.h"

namespace program_test {

namespace fs = std::filesystem;

// A fresh folder under the host's temp directory, removed with everything in
// it when the object goes.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zorvane-prog-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    // Folders a test locked must be opened again before they can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

inline std::vector<std::uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every file and folder under root with its bytes (folders as "<dir>"), to
// show that a run left a tree exactly as it was.
inline std::map<std::string, std::vector<std::uint8_t>> TreeSnapshot(const fs::path& root) {
  std::map<std::string, std::vector<std::uint8_t>> snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      snapshot[name] = {'<', 'd', 'i', 'r', '>'};
    } else {
      snapshot[name] = FileBytes(entry.path());
    }
  }
  return snapshot;
}

// Splits a transcript into its lines, trailing empty lines dropped.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The index of the line where the I/O error report begins (the report may
// wrap onto further lines), or lines.size() when there is none.
inline std::size_t ReportLineIndex(const std::vector<std::string>& lines, int error) {
  const std::string start = "Runtime error " + std::to_string(error) + " ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(start, 0) == 0) return i;
  }
  return lines.size();
}

struct HostRun {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

// Forks a child whose standard output and error go to one pipe; in the child,
// start() sets up the rest and execs (a return is exit status 127). Returns
// what the child wrote and its exit status (-1 when a signal ended it).
template <class Start>
HostRun RunChildCollectingOutput(Start start) {
  int out_pipe[2];
  if (::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(out_pipe[1], STDERR_FILENO);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    start();
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  HostRun run;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs a built program in folder with keys piped to its standard input and
// its output collected through a pipe (so neither side is a terminal), with
// ZORVANE_DRIVES set to drives, or unset when there are none.
inline HostRun RunHostProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const fs::path& folder, const std::string& keys,
                              const std::optional<std::string>& drives = std::nullopt) {
  const fs::path keys_file = folder.parent_path() / (folder.filename().string() + ".keys");
  {
    std::ofstream out(keys_file, std::ios::binary | std::ios::trunc);
    out << keys;
  }
  HostRun run = RunChildCollectingOutput([&] {
    const int in = ::open(keys_file.c_str(), O_RDONLY);
    if (in < 0 || ::chdir(folder.c_str()) != 0) return;
    ::dup2(in, STDIN_FILENO);
    if (drives) ::setenv("ZORVANE_DRIVES", drives->c_str(), 1);
    else ::unsetenv("ZORVANE_DRIVES");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
  });
  fs::remove(keys_file);
  return run;
}

// Runs a built program in folder as `program <&-` would: standard input
// closed, standard output and error collected through a pipe; drives is the
// ZORVANE_DRIVES setting (empty: unset). A run still going after ten seconds
// is killed (status -1): it was waiting on something that never comes.
inline HostRun RunWithInputClosed(const std::string& program, const fs::path& folder,
                                  const std::string& drives = "") {
  return RunChildCollectingOutput([&] {
    if (::chdir(folder.c_str()) != 0) return;
    ::close(STDIN_FILENO);
    if (drives.empty()) ::unsetenv("ZORVANE_DRIVES");
    else ::setenv("ZORVANE_DRIVES", drives.c_str(), 1);
    ::alarm(10);  // kept across exec
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  });
}

using testsupport::RunAsNobody;

}  // namespace program_test
