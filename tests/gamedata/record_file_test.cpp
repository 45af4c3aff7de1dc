/*
 * Checks RecordFile, which treats a disk file as numbered slots of one fixed size, counted from 0.
 * A test names the size at construction, creates or opens the file, then seeks, reads and writes
 * whole records, and closes before it looks at the bytes on disk. OpenExisting returns its failure
 * as a DosError, while later disk failures and a failed Create arrive as pc::IoError. Misuse by
 * the program, such as a buffer of another size, gives standard exceptions instead.
 */
#include "gamedata/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game_dir_fixture.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "gamedata/records.h"

namespace gamedata {
namespace {

using gamedata_test::GameDirTest;

class RecordFileTest : public GameDirTest {};

TEST_F(RecordFileTest, WritingPastTheEndZeroFillsTheSlotsBetween) {
  RecordFile file(dos_, EnvRecord::kSize);
  file.Create("ENV.DAT");
  EnvRecord env;
  env.Set(EnvRecord::kInt16At0, std::int16_t{-1});
  // The file is still empty here. Writing slot 3 of 6-byte records makes it 24 bytes long, 18 of
  // them zero fill for slots 0 to 2.
  file.SeekSlot(3);
  file.Write(env);
  file.Close();

  const std::vector<std::uint8_t> bytes = HostBytes("ENV.DAT");
  ASSERT_EQ(bytes.size(), 4u * 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 18),
            std::vector<std::uint8_t>(18, 0));
  EXPECT_EQ(Slot(bytes, 6, 3), std::vector<std::uint8_t>({0xFF, 0xFF, 0, 0, 0, 0}));
}

TEST_F(RecordFileTest, ReadAndWriteMoveToTheNextSlot) {
  RecordFile file(dos_, TimeLogRecord::kSize);
  file.Create("TIME.LOG");
  for (std::int16_t n = 1; n <= 3; ++n) {
    TimeLogRecord entry;
    entry.Set(TimeLogRecord::kInUse, n);
    file.Write(entry);
  }
  file.SeekSlot(1);
  TimeLogRecord second;
  // The first read takes slot 1, which holds 2, and moves on; the second overwrites it with slot
  // 2, which holds 3.
  file.Read(second);
  file.Read(second);
  EXPECT_EQ(second.Get(TimeLogRecord::kInUse), 3);
  file.Close();
}

TEST_F(RecordFileTest, OpenExistingOnlyReportsAndNeverCreates) {
  struct Case {
    const char* dos_path;
    pc::DosError expected;
  };
  std::filesystem::create_directory(Host("DATA"));
  WriteHostBytes("DATA/CORPS.DAT", std::vector<std::uint8_t>(1151, 0));
  const Case cases[] = {
      {"C:\\DATA\\Corps.Dat", pc::DosError::kNone},  // created as CORPS.DAT
      {"C:\\DATA\\Items.Dat", pc::DosError::kFileNotFound},
      {"C:\\NOWHERE\\Items.Dat", pc::DosError::kPathNotFound},
      {"C:\\DATA", pc::DosError::kAccessDenied},  // a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    RecordFile file(dos_, CorpRecord::kSize);
    EXPECT_EQ(file.OpenExisting(c.dos_path), c.expected);
    EXPECT_EQ(file.IsOpen(), c.expected == pc::DosError::kNone);
  }
  // A lookup that created the file on a miss would leave it under the requested spelling.
  EXPECT_FALSE(std::filesystem::exists(Host("DATA/Items.Dat")));
}

TEST_F(RecordFileTest, FailuresAfterTheOpenAreTheIoErrorReport) {
  WriteHostBytes("MSGBASES.DAT", std::vector<std::uint8_t>(164 * 2, 0));
  RecordFile file(dos_, MsgBaseRecord::kSize);
  ASSERT_EQ(file.OpenExisting("MSGBASES.DAT"), pc::DosError::kNone);
  MsgBaseRecord base;
  // Two 164-byte records fill slots 0 and 1, so slot 2 starts exactly at the end of the file. The
  // seek stands outside the try because only the read may fail.
  file.SeekSlot(2);
  try {
    file.Read(base);
    FAIL() << "read past the end";
  } catch (const pc::IoError& error) {
    EXPECT_EQ(error.Code(), 100);
  }
  file.Close();

  RecordFile never_opened(dos_, MsgBaseRecord::kSize);
  try {
    // Both calls are inside the try, so the report may come from either one.
    never_opened.SeekSlot(1);
    never_opened.Write(base);
    FAIL() << "write without an open file";
  } catch (const pc::IoError& error) {
    EXPECT_EQ(error.Code(), 103);
  }

  RecordFile missing_dir(dos_, MsgBaseRecord::kSize);
  try {
    missing_dir.Create("C:\\NOWHERE\\MSGBASES.DAT");
    FAIL() << "create in a missing directory";
  } catch (const pc::IoError& error) {
    EXPECT_EQ(error.Code(), 3);
  }
}

TEST_F(RecordFileTest, BufferOfTheWrongSizeIsAProgrammingFault) {
  RecordFile file(dos_, ItemRecord::kSize);
  file.Create("ITEMS.DAT");
  EnvRecord env;
  // A 6-byte record offered to a file of 75-byte slots must be refused before any byte is written,
  // which the zero length below confirms.
  EXPECT_THROW(file.Write(env), std::invalid_argument);
  file.Close();
  EXPECT_EQ(HostBytes("ITEMS.DAT").size(), 0u);
}

TEST_F(RecordFileTest, EraseDeletesTheClosedFileByItsName) {
  WriteHostBytes("AREA3.MES", std::vector<std::uint8_t>(2380, 0));
  RecordFile file(dos_, MessageRecord::kSize);
  ASSERT_EQ(file.OpenExisting("Area3.Mes"), pc::DosError::kNone);
  EXPECT_THROW(file.Erase(), std::logic_error);  // still open
  file.Close();
  file.Erase();
  EXPECT_FALSE(std::filesystem::exists(Host("AREA3.MES")));
  try {
    // The closed object still knows its name, so this second call gets as far as the missing file
    // and reports code 2.
    file.Erase();
    FAIL() << "erasing a file that is gone";
  } catch (const pc::IoError& error) {
    EXPECT_EQ(error.Code(), 2);
  }
}

// Every record type goes to disk and back byte for byte, without touching
// the slots on either side.
template <class Record>
class RecordRoundTrip : public GameDirTest {};

using AllRecords = ::testing::Types<GameConfig, PlayerRecord, CorpRecord, EnvRecord, FortRecord,
                                    ItemRecord, MsgBaseRecord, TradingRecord, TimeLogRecord,
                                    MessageRecord>;
TYPED_TEST_SUITE(RecordRoundTrip, AllRecords);

TYPED_TEST(RecordRoundTrip, SurvivesDiskBetweenCanaries) {
  TypeParam canary;
  canary.bytes.fill(0xA5);
  TypeParam record;
  for (std::size_t i = 0; i < record.bytes.size(); ++i) {
    // The step 31 is odd, so the low byte runs through all 256 values before it repeats: byte 8 is
    // 0xFF, byte 9 is 0x1E. A record shifted by a few bytes can't compare equal.
    record.bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  }

  // Inside a typed test the fixture is a dependent base class, so its members are found only
  // through this->.
  RecordFile file(this->dos_, TypeParam::kSize);
  file.Create("RECORDS.DAT");
  // Slot 0 is skipped, the canaries take slots 1 and 3 and the record slot 2, which gives four
  // slots in the file.
  file.SeekSlot(1);
  file.Write(canary);
  file.Write(record);
  file.Write(canary);
  file.SeekSlot(2);
  TypeParam back;
  file.Read(back);
  file.Close();

  EXPECT_EQ(back, record);
  const std::vector<std::uint8_t> bytes = this->HostBytes("RECORDS.DAT");
  ASSERT_EQ(bytes.size(), 4 * TypeParam::kSize);
  const std::vector<std::uint8_t> canary_bytes(canary.bytes.begin(), canary.bytes.end());
  EXPECT_EQ(this->Slot(bytes, TypeParam::kSize, 1), canary_bytes);
  EXPECT_EQ(this->Slot(bytes, TypeParam::kSize, 3), canary_bytes);
}

}  // namespace
}  // namespace gamedata
