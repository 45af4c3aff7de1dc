// A real temporary folder mapped as drive C: (its root and current
// directory), so the tests do not depend on the host's working directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos.h"

namespace gamedata_test {

// A length-prefixed text as it lies in a record: the length byte, then the
// characters.
inline std::vector<std::uint8_t> Text(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() + 1);
  bytes[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + 1);
  return bytes;
}

inline std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gamedata-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::canonical(pattern);
}

class GameDirTest : public ::testing::Test {
 protected:
  GameDirTest()
      : root_(MakeTempFolder()),
        dos_(pc::DriveTable::Parse("C=" + root_.string()), root_) {}
  ~GameDirTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path Host(const std::string& relative) const { return root_ / relative; }

  std::vector<std::uint8_t> HostBytes(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  void WriteHostBytes(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // The bytes of one slot of a host file.
  static std::vector<std::uint8_t> Slot(const std::vector<std::uint8_t>& file, std::size_t size,
                                        std::size_t slot) {
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(slot * size);
    return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(size));
  }

  std::filesystem::path root_;
  pc::Dos dos_;
};

}  // namespace gamedata_test
