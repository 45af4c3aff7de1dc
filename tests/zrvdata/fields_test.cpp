// zrvdata's field tables come from the records' field lists: every byte of
// every record lies in exactly one named field of its table or in one
// reserved run, and no name is used twice.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "gamedata/records.h"
#include "zrvdata/fields.h"

namespace {

// Counts owners per byte from two sources: the table supplies the named fields, and the record's
// own kFields supplies the reserved runs.
template <class Record>
void ExpectTableCoversRecord(const zrvdata::RecordTable& table) {
  // The byte failures below give only an index, so the trace says which table they belong to.
  SCOPED_TRACE(std::string(table.type_name));
  EXPECT_EQ(table.record_size, Record::kSize);
  std::vector<int> owners(Record::kSize, 0);
  std::set<std::string> names;
  for (const zrvdata::NamedField& field : table.fields) {
    EXPECT_TRUE(names.insert(field.name).second) << field.name << " twice";
    // Fatal, unlike the checks around it: the next loop would write past the end of owners. It
    // leaves only this call, so the caller's remaining tables are still checked.
    ASSERT_LE(field.offset + field.size, Record::kSize) << field.name;
    for (std::size_t i = field.offset; i < field.offset + field.size; ++i) ++owners[i];
  }
  Record::kFields.ForEach([&](const auto& listed) {
    // Named fields are skipped here, since the table has already counted them; counting them again
    // would give 2.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(listed.field)>, gamedata::ReservedField<Record>>) {
      for (std::size_t i = listed.field.offset; i < listed.field.offset + listed.field.Size(); ++i) ++owners[i];
    }
  });
  // 0 means a gap, 2 or more an overlap: fields at offset 4 size 2 and offset 5 size 1 leave
  // owners[5] at 2.
  for (std::size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i], 1) << "byte " << i;
}

TEST(FieldTables, EveryByteOfEveryRecordIsInOneFieldOrReservedRun) {
  ExpectTableCoversRecord<gamedata::GameConfig>(zrvdata::GameConfigTable());
  ExpectTableCoversRecord<gamedata::PlayerRecord>(zrvdata::PlayerRecordTable());
  ExpectTableCoversRecord<gamedata::CorpRecord>(zrvdata::CorpRecordTable());
  ExpectTableCoversRecord<gamedata::EnvRecord>(zrvdata::EnvRecordTable());
  ExpectTableCoversRecord<gamedata::FortRecord>(zrvdata::FortRecordTable());
  ExpectTableCoversRecord<gamedata::ItemRecord>(zrvdata::ItemRecordTable());
  ExpectTableCoversRecord<gamedata::MsgBaseRecord>(zrvdata::MsgBaseRecordTable());
  ExpectTableCoversRecord<gamedata::TradingRecord>(zrvdata::TradingRecordTable());
  ExpectTableCoversRecord<gamedata::TimeLogRecord>(zrvdata::TimeLogRecordTable());
  ExpectTableCoversRecord<gamedata::MessageRecord>(zrvdata::MessageRecordTable());
}

}  // namespace
