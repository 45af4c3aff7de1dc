// zrvdata config set: every kind of field round-trips through config --json
// and changes only its own bytes; a refused value changes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zrvdata/fields.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

struct SetCase {
  const char* field;
  std::string value;       // as typed
  nlohmann::json shown;    // what config --json shows afterwards
};

class ConfigSetTest : public GameTest, public ::testing::WithParamInterface<SetCase> {};

const SetCase kSetCases[] = {
    {"SysOpName", "Ann \u00c4rr\u00e9", "Ann \u00c4rr\u00e9"},  // CP437 letters
    {"SysOpPassword", "", ""},
    {"ComPort", "4", 4},
    {"ComPort", "1", 1},  // the lowest of its range
    {"TimeLogMax", "25", 25},
    {"CallsPerDay", "  $1F", 31},  // the whole-number rule
    {"PositionTable[3]", "-5", -5},
    {"Opt810", "255", 255},
    {"HangUpOnExit", "true", true},
    {"TimeLogOn", "0", false},
    {"GraphicsMode", "N", "N"},
    {"PasswordEcho", "*", "*"},
    {"MapPath", "C:\\Menus\\", "C:\\Menus\\"},
};

TEST_P(ConfigSetTest, RoundTripsAndChangesOnlyTheField) {
  const SetCase& c = GetParam();
  const auto before = Bytes(Root() / "ZORVANE.CFG");
  const ZrvRun set = Zrv({"config", "set", c.field, c.value});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(nlohmann::json::parse(Zrv({"config", "--json"}).out)[c.field], c.shown);

  const auto after = Bytes(Root() / "ZORVANE.CFG");
  ASSERT_EQ(after.size(), before.size());
  const zrvdata::NamedField& field = *zrvdata::GameConfigTable().Find(c.field);
  const std::size_t begin = 4212 + field.offset;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i < begin || i >= begin + field.size) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(Zrv({"check"}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConfigSetTest, ::testing::ValuesIn(kSetCases),
                         [](const auto& test_case) {
                           std::string name = test_case.param.field + ("_" + test_case.param.value);
                           std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)) && ch != '_'; });
                           return name + "_" + std::to_string(test_case.index);
                         });

TEST_F(GameTest, RefusedValuesChangeNothing) {
  const std::vector<std::pair<std::string, std::string>> refused{
      {"ComPort", "5"},
      {"ComPort", "x"},
      {"ComPort", "3 "},  // trailing blank: not a number by the rule
      {"TimeLogMax", "401"},
      {"TimeLogMax", "24"},  // just below its range
      {"ComPort", "-"},      // a sign, or $, with no digit is no number
      {"ComPort", "+"},
      {"ComPort", "$"},
      {"CallsPerDay", " -$"},
      {"Opt810", "256"},
      {"Opt2686", "99999"},
      {"SysOpName", std::string(81, 'a')},
      {"SysOpName", "\u20ac"},  // no code page 437 form
      {"GraphicsMode", "y"},
      {"GraphicsMode", "AY"},
      {"HangUpOnExit", "maybe"},
      {"DataPath", "C:\\NoSuchFolder\\"},
      {"LogPath", "C:\\NoSuchFolder\\"},
      {"DataPath", "C:\\Data"},  // no closing backslash
      {"NoSuchField", "1"},
  };
  const auto before = State();
  for (const auto& [field, value] : refused) {
    const ZrvRun run = Zrv({"config", "set", field, value});
    EXPECT_EQ(run.status, 2) << field << "=" << value;
    EXPECT_NE(run.err.find(field), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Zrv({"config", "set", "ComPort"}).status, 2);
}

}  // namespace
}  // namespace zrvdata_test
