#include "pc/console/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>

#include <span>
#include <thread>
#include <string>
#include <vector>

#include "pc/base/cp437.h"
#include "pc/base/io_error.h"
#include "pc/console/console_backend.h"
#include "pc/host/program.h"
#include "pc/console/terminal_presenter.h"
#include "pc/console/transcript.h"
#include "support/tmux_session.h"

namespace {

class TestConsole : public ::testing::Test {
 protected:
  void Start(std::string keys) { console_ = pc::Console::ForTest(std::move(keys), clock_); }
  std::string Row(int row) const { return pc::TranscriptWriter::RowText(console_->Screen(), row); }

  pc::ManualClock clock_;
  std::unique_ptr<pc::Console> console_ = pc::Console::ForTest("", clock_);
};

TEST_F(TestConsole, WriteActsOnCrLfBsAndDrawsTheRest) {
  console_->SetTextColor(12);
  console_->Write("abc\bX\rY\n\x01");
  EXPECT_EQ(Row(0), "YbX");
  EXPECT_EQ(Row(1), " \u263A");  // LF keeps the column; 01h is drawn as its glyph
  EXPECT_EQ(console_->Screen().AttrAt(0, 0), 0x0C);
  EXPECT_EQ(console_->WhereX(), 3);
  EXPECT_EQ(console_->WhereY(), 2);
  console_->Write("\b\b\b\b\b\b");  // BS stops at the left edge and erases nothing
  EXPECT_EQ(console_->WhereX(), 1);
  EXPECT_EQ(Row(1), " \u263A");
}

TEST_F(TestConsole, WrapsAtColumn80AndScrollsAtRow25) {
  console_->Write(std::string(80, 'a') + "b");
  EXPECT_EQ(Row(1), "b");
  EXPECT_EQ(console_->WhereX(), 2);
  console_->ClearScreen();
  for (int line = 1; line <= 26; ++line) console_->WriteLine("line " + std::to_string(line));
  EXPECT_EQ(Row(0), "line 3");
  EXPECT_EQ(Row(23), "line 26");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(console_->WhereY(), 25);
}

TEST_F(TestConsole, ColourChangesKeepTheBackground) {
  console_->Screen().SetTextAttr(0x17);
  console_->SetTextColor(14);
  console_->Write("x");
  EXPECT_EQ(console_->Screen().AttrAt(0, 0), 0x1E);
}

TEST_F(TestConsole, LineOperationsActAtTheCursorRow) {
  console_->WriteLine("one");
  console_->WriteLine("two");
  console_->GotoXY(1, 2);
  console_->InsertLine();
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "two");
  console_->DeleteLine();
  EXPECT_EQ(Row(1), "two");
  console_->GotoXY(2, 1);
  console_->ClearToEndOfLine();
  EXPECT_EQ(Row(0), "o");
}

TEST_F(TestConsole, BeepsRingTheBellAndKeepTheirTime) {
  console_->Write("\a");
  EXPECT_EQ(console_->BellCount(), 1);
  EXPECT_EQ(clock_.SleptMs(), 484);  // the BIOS beep: 31/64 s
  EXPECT_EQ(console_->WhereX(), 1);  // the cursor does not move
  console_->Sound(500);
  console_->Delay(50);
  console_->NoSound();
  console_->Sound(500);
  console_->Sound(800);  // still sounding: one bell per tone
  console_->NoSound();
  EXPECT_EQ(console_->BellCount(), 3);
  EXPECT_EQ(clock_.SleptMs(), 534);
}

TEST_F(TestConsole, KeysComeWholeWithEnterForEitherLineEnd) {
  Start(std::string("a\r\nb\n\0\x23", 7));
  EXPECT_TRUE(console_->KeyPressed());
  using pc::Key;
  const std::vector<Key> expected = {Key::Character('a'), Key::Character('\r'), Key::Character('b'),
                                     Key::Character('\r'), Key::Extended(pc::ScanCode::kAltH)};
  std::vector<Key> read;
  for (std::size_t i = 0; i < expected.size(); ++i) read.push_back(console_->ReadKey());
  EXPECT_EQ(read, expected);
  EXPECT_FALSE(console_->KeyPressed());
}

TEST_F(TestConsole, EndOfInputWhileWaitingEndsTheProgramWithAMessage) {
  Start("q");
  console_->Write("Answer? ");
  EXPECT_EQ(console_->ReadKey(), pc::Key::Character('q'));
  try {
    console_->ReadKey();
    FAIL() << "ReadKey returned after the input ended";
  } catch (const pc::ProgramEnd& end) {
    EXPECT_NE(end.Status(), 0);
  }
  EXPECT_EQ(Row(1), "Input ended while waiting for a key.");
  // A wait that watches nothing but the keyboard ends the same way.
  EXPECT_THROW(console_->WaitForInput(1000), pc::ProgramEnd);
  EXPECT_THROW(console_->ReadLine(), pc::ProgramEnd);
}

// Keys handed over one byte per call, as a slow line gives them; then the
// input ends.
class ByteAtATimeKeys : public pc::KeySource {
 public:
  explicit ByteAtATimeKeys(std::string bytes) : bytes_(std::move(bytes)) {}
  void Poll(std::string& keys) override { Give(keys); }
  pc::WaitOutcome Wait(int /*timeout_ms*/, std::span<const int> /*extra_fds*/, std::string& keys) override {
    return Give(keys) ? pc::WaitOutcome::kKey : pc::WaitOutcome::kEnded;
  }

 private:
  bool Give(std::string& keys) {
    if (bytes_.empty()) return false;
    keys += bytes_.front();
    bytes_.erase(0, 1);
    return true;
  }
  std::string bytes_;
};

TEST(ConsoleKeys, AnExtendedKeyComesWholeOrNotAtAll) {
  pc::ManualClock clock;
  auto backend = std::make_unique<pc::ConsoleBackend>();
  backend->keys = std::make_unique<ByteAtATimeKeys>(std::string("\0\x23q\0", 4));
  backend->display = pc::MakeMemoryTranscriptDisplay();
  pc::Console console(std::move(backend), clock);
  EXPECT_EQ(console.ReadKey(), pc::Key::Extended(pc::ScanCode::kAltH));
  EXPECT_EQ(console.ReadKey(), pc::Key::Character('q'));
  // The input ends between a 00h and its scan code: no key, the program ends.
  EXPECT_THROW(console.ReadKey(), pc::ProgramEnd);
}

TEST_F(TestConsole, WaitForInputReturnsAtOnceWhenAKeyWaits) {
  Start("k");
  console_->WaitForInput(-1);
  EXPECT_EQ(console_->ReadKey(), pc::Key::Character('k'));
}

TEST_F(TestConsole, ReadLineEchoesAndEditsWithBackspace) {
  Start(std::string("\bBobx\b\0\x48y\b!\r", 13));
  console_->Write("Name \xF9 ");
  EXPECT_EQ(console_->ReadLine(), "Bob!");
  EXPECT_EQ(Row(0), "Name \u2219 Bob!");
  EXPECT_EQ(console_->WhereY(), 2);
  EXPECT_EQ(console_->WhereX(), 1);
}

TEST_F(TestConsole, ReadLineTakesAtMost255Characters) {
  Start(std::string(300, '7') + "\r");
  EXPECT_EQ(console_->ReadLine(), std::string(255, '7'));
}

// What a setup-like dialogue leaves in the transcript: one line per screen
// line, the prompt with its answer on one line.
TEST_F(TestConsole, TranscriptHasOneLinePerScreenLine) {
  Start("qy7\r");
  console_->ClearScreen();
  console_->WriteLine();
  console_->SetTextColor(2);
  console_->Write("Zorvane ");
  console_->SetTextColor(10);
  console_->WriteLine("4_7");
  console_->Write("Do you still wish to continue? \xF9 ");
  while (console_->ReadKey().Char() != 'y') {
  }
  console_->WriteLine("Yes");
  console_->Write("Port \xF9 ");
  console_->ReadLine();
  console_->Write("Exit");
  console_->Close();
  EXPECT_EQ(console_->Transcript(),
            "\n"
            "Zorvane 4_7\n"
            "Do you still wish to continue? \u2219 Yes\n"
            "Port \u2219 7\n"
            "Exit\n");
}

TEST_F(TestConsole, TranscriptFollowsScrollingAndClearing) {
  for (int line = 1; line <= 30; ++line) console_->WriteLine(std::to_string(line));
  console_->Write("partly");
  console_->Flush();
  console_->WriteLine(" done");
  console_->ClearScreen();
  console_->WriteLine("after");
  console_->Close();
  std::string expected;
  for (int line = 1; line <= 30; ++line) expected += std::to_string(line) + "\n";
  EXPECT_EQ(console_->Transcript(), expected + "partly done\nafter\n");
}

TEST_F(TestConsole, RunProgramReportsAnIoErrorOnALineOfItsOwn) {
  console_->Write("Working");
  const int status = pc::RunProgram(*console_, [] () -> int {
    throw pc::IoError(pc::DosError::kAccessDenied, "C:\\DATA\\USERS.DAT", "/srv/g/DATA/Users.Dat");
  });
  EXPECT_EQ(status, 5);
  EXPECT_EQ(Row(0), "Working");
  EXPECT_EQ(Row(1).rfind("Runtime error 5 ", 0), 0u) << Row(1);
  EXPECT_NE(console_->Transcript().find("Runtime error 5"), std::string::npos);
}

// A log keeps each report whole, however the screen wraps it: the rows the
// screen draws it on are not written, the line is, once.
TEST_F(TestConsole, ATranscriptHoldsEachReportLineWhole) {
  const std::string dos_path = "C:\\" + std::string(60, 'D') + "\\USERS.DAT";
  const std::string host_path = "/srv/" + std::string(70, 'h') + "/Users.Dat";
  const pc::IoError error(pc::DosError::kFileNotFound, dos_path, host_path, "No such file or directory");
  const std::string report = error.ReportLine();
  ASSERT_GT(report.size(), 160u);
  struct Case {
    const char* name;
    int lines_before;  // screen lines written first: 23 makes the report scroll the screen
    std::string partial;  // the start of a line the report follows
  };
  for (const Case& c : {Case{"top", 0, ""}, Case{"after a prompt", 1, "Answer? \xF9"},
                        Case{"at the bottom", 23, "Working"}}) {
    SCOPED_TRACE(c.name);
    Start("");
    std::string expected;
    for (int line = 1; line <= c.lines_before; ++line) {
      console_->WriteLine("line " + std::to_string(line));
      expected += "line " + std::to_string(line) + "\n";
    }
    console_->Write(c.partial);
    console_->Flush();  // the prompt is shown before the end
    if (!c.partial.empty()) expected += pc::Cp437ToUtf8(c.partial) + "\n";
    const int status = pc::RunProgram(*console_, [&]() -> int { throw error; });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(console_->Transcript(), expected + report + "\n");
    // The screen still wraps it at column 80.
    const int first_row = console_->Screen().CursorRow() - 3;
    EXPECT_EQ(Row(first_row), report.substr(0, 80));
    EXPECT_EQ(Row(first_row + 1), report.substr(80, 80));
  }
  // Refusal lines each whole, and what follows them goes on as before.
  Start("");
  const std::string holder = "/srv/dos/c/" + std::string(80, 'g') + "/USERS.DAT is open in process 4711 (dosbox)";
  console_->WriteEndReport("Refused:");
  console_->WriteEndReport(holder);
  console_->Write("after");
  console_->Close();
  EXPECT_EQ(console_->Transcript(), "Refused:\n" + holder + "\nafter\n");
}

TEST_F(TestConsole, APauseForAPersonIsMadeOnlyWhileAPersonWatches) {
  for (const pc::Viewer viewer : {pc::Viewer::kPerson, pc::Viewer::kLog}) {
    pc::ManualClock clock;
    const auto console = pc::Console::ForTest("", clock, viewer);
    EXPECT_EQ(console->PictureViewer(), viewer);
    console->Write("Scanning...");
    console->PauseForPerson(50);
    EXPECT_EQ(clock.SleptMs(), viewer == pc::Viewer::kPerson ? 50 : 0);
    // The picture is shown either way: a log holds the same text.
    EXPECT_EQ(console->Transcript(), "Scanning...");
    console->Delay(20);  // a wait of the program's own is made for anyone
    EXPECT_EQ(clock.SleptMs(), viewer == pc::Viewer::kPerson ? 70 : 20);
  }
}

// A descriptor for one side of a test console: a pipe whose bytes can be
// read back, or /dev/full, where every write fails with ENOSPC.
class TestOutput {
 public:
  explicit TestOutput(bool full) {
    if (full) {
      write_fd_ = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else {
      int fds[2] = {-1, -1};
      if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_fd_ = fds[0];
        write_fd_ = fds[1];
      }
    }
  }
  ~TestOutput() {
    for (const int fd : {read_fd_, write_fd_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  TestOutput(const TestOutput&) = delete;
  TestOutput& operator=(const TestOutput&) = delete;

  int Fd() const { return write_fd_; }
  std::string Text() const {
    std::string text;
    char buffer[4096];
    for (ssize_t n = 0; read_fd_ >= 0 && (n = ::read(read_fd_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

// Standard output (the transcript) and standard error (reports and notes)
// on a full disk, each and both, for a program that ends well and for ones
// that end with a status of their own.
TEST(ConsoleOutputs, AFailedWriteIsReportedAndNeverEndsWithZero) {
  struct Case {
    bool output_full;
    bool errors_full;
    int body_status;  // -1: an I/O error 5 ends it; -2: piped keys run out
    int status;
    const char* error_text;  // what standard error holds after the end report
  };
  const Case cases[] = {
      {false, false, 0, 0, ""},
      {true, false, 0, 101, "zrvtest: cannot write to standard output: No space left on device\n"},
      {true, false, 3, 3, "zrvtest: cannot write to standard output: No space left on device\n"},
      {true, false, -1, 5, "zrvtest: cannot write to standard output: No space left on device\n"},
      {false, true, 0, 0, ""},    // nothing was written to standard error
      {false, true, -1, 5, ""},   // the report could not be copied there: its status stays
      {false, true, -2, 1, ""},
      {true, true, 0, 101, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output_full ? "output full, " : "") + (c.errors_full ? "errors full, " : "") +
                 "body " + std::to_string(c.body_status));
    const TestOutput output(c.output_full);
    const TestOutput errors(c.errors_full);
    auto backend = std::make_unique<pc::ConsoleBackend>();
    backend->keys = pc::MakeStringKeySource("");
    backend->display = pc::MakeTranscriptDisplay(output.Fd(), errors.Fd());
    backend->notes_fd = errors.Fd();
    pc::ManualClock clock;
    pc::Console console(std::move(backend), clock);
    const pc::IoError io_error(pc::DosError::kAccessDenied, "C:\\USERS.DAT", "/g/USERS.DAT");
    const int status = pc::RunProgram(
        console,
        [&]() -> int {
          console.WriteLine("Scanning for Users File... Found.");
          if (c.body_status == -1) throw io_error;
          if (c.body_status == -2) console.ReadKey();
          return c.body_status;
        },
        "zrvtest");
    EXPECT_EQ(status, c.status);
    const std::string report = c.body_status == -1   ? io_error.ReportLine() + "\n"
                               : c.body_status == -2 ? "Input ended while waiting for a key.\n"
                                                     : "";
    EXPECT_EQ(errors.Text(), c.errors_full ? "" : report + c.error_text);
    if (!c.output_full) {
      EXPECT_EQ(output.Text().rfind("Scanning for Users File... Found.\n", 0), 0u);
    }
  }
}

// Standard output left non-blocking by whoever started the program: a full
// pipe is waited on, as with a blocking write, never taken for a failure.
TEST(ConsoleOutputs, ANonBlockingOutputThatFillsIsWaitedFor) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, 0), 0);  // the reader blocks
  std::string expected;
  for (int line = 0; line < 2000; ++line) expected += "line " + std::to_string(line) + std::string(70, '.') + "\n";
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    while (got.size() < expected.size()) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  auto backend = std::make_unique<pc::ConsoleBackend>();
  backend->keys = pc::MakeStringKeySource("");
  backend->display = pc::MakeTranscriptDisplay(fds[1]);
  pc::ManualClock clock;
  pc::Console console(std::move(backend), clock);
  const int status = pc::RunProgram(console, [&] {
    for (int line = 0; line < 2000; ++line) console.WriteLine("line " + std::to_string(line) + std::string(70, '.'));
    return 0;
  });
  ::close(fds[1]);  // the reader sees the end of what was written
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(console.WriteError(pc::HostOutput::kPicture), 0);
  EXPECT_EQ(got, expected);
}

TEST_F(TestConsole, RunProgramGivesTheStatusOfEveryEnd) {
  EXPECT_EQ(pc::RunProgram(*console_, [] { return 0; }), 0);
  EXPECT_EQ(pc::RunProgram(*console_, [] () -> int { throw pc::ProgramEnd(0); }), 0);
  EXPECT_EQ(pc::RunProgram(*console_, [] () -> int { throw pc::ProgramEnd(3); }), 3);
  EXPECT_EQ(pc::RunProgram(*console_, [] () -> int { throw std::runtime_error("odd"); }),
            pc::kUnexpectedEndStatus);
}

// The presenter sends only what changed.
class Presenter : public ::testing::Test {
 protected:
  std::string Render() {
    std::string out;
    presenter_.Render(screen_, out);
    return out;
  }
  pc::ScreenModel screen_;
  pc::TerminalPresenter presenter_{pc::TerminalCapabilities::Ansi(), 25, 80};
};

TEST_F(Presenter, FirstPaintIsWholeThenOnlyChangesGo) {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) screen_.PutCell(column, row, '.', 0x07);
  }
  std::string first;
  presenter_.Begin(first);
  first += Render();
  EXPECT_GT(first.size(), 2000u);
  EXPECT_EQ(Render(), "");  // nothing changed, cursor already in place
  screen_.PutCell(10, 5, 0xF9, 0x1E);
  screen_.PutCell(11, 5, 'x', 0x1E);
  const std::string change = Render();
  EXPECT_NE(change.find("\u2219x"), std::string::npos);
  EXPECT_EQ(change.find("\u2219x"), change.rfind("\u2219"));  // one colour change for both, one move
  EXPECT_LT(change.size(), 40u) << change;
}

TEST_F(Presenter, CursorFollowsTheCrtRegistersAndHidesOffScreen) {
  Render();
  screen_.SetCursor(4, 2);
  EXPECT_EQ(Render(), "\x1b[3;5H");
  screen_.OutCrt(pc::ScreenModel::kCrtIndexPort, pc::ScreenModel::kCrtCursorHigh);
  screen_.OutCrt(pc::ScreenModel::kCrtIndexPort + 1, 0x07);  // 07D0h = 2000: past the screen
  screen_.OutCrt(pc::ScreenModel::kCrtIndexPort, pc::ScreenModel::kCrtCursorLow);
  screen_.OutCrt(pc::ScreenModel::kCrtIndexPort + 1, 0xD0);
  EXPECT_EQ(Render(), "\x1b[?25l");
  screen_.SetCursor(0, 0);
  EXPECT_EQ(Render(), "\x1b[1;1H\x1b[?25h");
}

TEST_F(Presenter, ColoursFollowThePcAttribute) {
  Render();
  screen_.PutCell(0, 0, 'a', 0x9C);  // blinking light red on blue
  EXPECT_NE(Render().find("\x1b[5;91;44ma"), std::string::npos);
}

// In a real terminal (tmux), the demo program on the host console.
std::string DemoProgram() { return std::string(ZORVANE_BINARY_DIR) + "/tests/console_demo"; }

// With a pipe on both sides: the keys are the piped bytes and the screen is a
// plain transcript; the end of the keys ends the program with a message.
struct PipedRun {
  std::string output;
  int status = -1;
};

PipedRun RunDemoPiped(const std::string& keys_file) {
  const std::string command = "'" + DemoProgram() + "' < '" + keys_file + "'";
  PipedRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class HostConsolePiped : public ::testing::Test {
 protected:
  std::string WriteKeys(const std::string& bytes) {
    FILE* file = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path_;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_ = ::testing::TempDir() + "console_demo_keys_" + std::to_string(getpid());
};

TEST_F(HostConsolePiped, WritesAPlainTranscriptOfTheDialogue) {
  const PipedRun run = RunDemoPiped(WriteKeys(std::string("x\r\n\0\x23", 5) + "Bobx\bz\n"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "Zorvane Console Demo\n"
            "Bright red and blue\n"
            "Key? \u2219 Key 78\n"
            "Key? \u2219 Key 0D\n"
            "Key? \u2219 Key 00 23\n"
            "Name \u2219 Bobz\n"
            "Hello, Bobz.\n");
}

TEST_F(HostConsolePiped, EndOfTheKeysEndsTheProgramWithAMessage) {
  const PipedRun run = RunDemoPiped(WriteKeys("x\n"));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("Key? \u2219\nInput ended while waiting for a key.\n"), std::string::npos) << run.output;
}

TEST(HostConsoleInTmux, ShowsColoursGlyphsAndKeysThenRestoresTheTerminal) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TmuxSession session({DemoProgram()});
  ASSERT_TRUE(session.WaitForText("Key? \u2219")) << session.Capture();
  const std::string coloured = session.CaptureWithAttributes();
  EXPECT_NE(coloured.find("Zorvane Console Demo"), std::string::npos);
  // Light green title, light red then blue text, on black.
  EXPECT_LT(coloured.find("92m"), coloured.find("Zorvane"));
  EXPECT_LT(coloured.find("91m"), coloured.find("Bright red"));
  EXPECT_LT(coloured.find("34m"), coloured.find("and blue"));

  session.SendKeys({"x"});
  ASSERT_TRUE(session.WaitForText("Key 78"));
  session.SendKeys({"M-h"});
  ASSERT_TRUE(session.WaitForText("Key 00 23"));
  session.SendKeys({"F1"});
  ASSERT_TRUE(session.WaitForText("Key 00 3B"));
  ASSERT_TRUE(session.WaitForText("Name \u2219"));
  session.SendText("Bobx");
  session.SendKeys({"BSpace", "Enter"});
  const auto status = session.WaitForExit();
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 0);
  // The last picture stays on the screen after the end.
  const std::string after = session.Capture();
  EXPECT_NE(after.find("Zorvane Console Demo"), std::string::npos) << after;
  EXPECT_NE(after.find("Hello, Bob."), std::string::npos) << after;
  EXPECT_TRUE(session.ModesRestored()) << session.ModesBefore() << " / " << session.ModesAfter();
}

TEST(HostConsoleInTmux, EscAloneIsTheEscKey) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TmuxSession session({DemoProgram()});
  ASSERT_TRUE(session.WaitForText("Key? \u2219"));
  session.SendKeys({"Escape"});
  EXPECT_TRUE(session.WaitForText("Key 1B")) << session.Capture();
}

TEST(HostConsoleInTmux, TerminateSignalRestoresTheTerminal) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TmuxSession session({DemoProgram()});
  ASSERT_TRUE(session.WaitForText("Key? \u2219"));
  const auto pid = session.ProgramPid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(kill(*pid, SIGTERM), 0);
  const auto status = session.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_TRUE(session.ModesRestored()) << session.ModesBefore() << " / " << session.ModesAfter();
  const std::string after = session.Capture();
  EXPECT_NE(after.find("Zorvane Console Demo"), std::string::npos) << after;
}

TEST(HostConsoleInTmux, RuntimeErrorIsReportedAndTheTerminalRestored) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TmuxSession session({DemoProgram(), "ioerror"});
  const auto status = session.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 5);
  EXPECT_NE(session.Capture().find("Runtime error 5 at C:\\DATA\\USERS.DAT"), std::string::npos)
      << session.Capture();
  EXPECT_TRUE(session.ModesRestored());
}

}  // namespace
