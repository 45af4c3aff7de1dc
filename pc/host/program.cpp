#include "pc/host/program.h"

#include <cstring>
#include <exception>
#include <string>

#include "pc/base/cp437.h"
#include "pc/base/io_error.h"

namespace pc {

namespace {

// The next UTF-8 character of text (from i), as CP437 or "?" (lost set).
char NextCp437(std::string_view text, std::size_t& i, bool& lost) {
  std::size_t length = 1;
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead >= 0xF0) length = 4;
  else if (lead >= 0xE0) length = 3;
  else if (lead >= 0xC0) length = 2;
  length = std::min(length, text.size() - i);
  const auto cp437 = Utf8ToCp437(text.substr(i, length));
  i += length;
  if (cp437 && cp437->size() == 1) return (*cp437)[0];
  lost = true;
  return '?';
}

std::string HostToCp437(std::string_view utf8, bool& lost) {
  std::string cp437;
  for (std::size_t i = 0; i < utf8.size();) cp437 += NextCp437(utf8, i, lost);
  return cp437;
}

// The end report on the console; a name the screen cannot show reaches the
// SysOp as typed all the same.
void ReportEnd(Console& console, std::string_view utf8) {
  bool lost = false;
  console.WriteEndReport(HostToCp437(utf8, lost));
  if (lost) console.KeepHostNote(std::string(utf8));
}

// A failed write to standard output or error, reported on standard error
// (which may be the one that failed: then nothing shows, the status still
// says it).
int StatusAfterOutput(Console& console, int status, std::string_view program_name) {
  struct Output {
    HostOutput output;
    const char* name;
  };
  for (const Output& output : {Output{HostOutput::kPicture, "standard output"},
                               Output{HostOutput::kReports, "standard error"}}) {
    const int error = console.WriteError(output.output);
    if (error == 0) continue;
    std::string note(program_name);
    if (!note.empty()) note += ": ";
    note += "cannot write to ";
    note += output.name;
    note += ": ";
    note += std::strerror(error);
    console.KeepHostNote(note);
    if (status == 0) status = kOutputFailedStatus;
  }
  return status;
}

}  // namespace

void WriteHostLine(Console& console, std::string_view utf8) {
  bool lost = false;
  console.WriteLine(HostToCp437(utf8, lost));
  // What the screen cannot show reaches the SysOp as typed all the same.
  if (lost) console.KeepHostNote(std::string(utf8));
}

int RunProgram(Console& console, const std::function<int()>& body, std::string_view program_name) {
  int status = 0;
  try {
    status = body();
  } catch (const IoError& error) {
    ReportEnd(console, error.ReportLine());
    status = error.Code();
  } catch (const Refusal& refusal) {
    for (const std::string& line : refusal.Lines()) ReportEnd(console, line);
    status = Refusal::kStatus;
  } catch (const ProgramEnd& end) {
    status = end.Status();
  } catch (const std::exception& error) {
    ReportEnd(console, std::string("Program stopped: ") + error.what());
    status = kUnexpectedEndStatus;
  }
  console.Close();
  return StatusAfterOutput(console, status, program_name);
}

}  // namespace pc
