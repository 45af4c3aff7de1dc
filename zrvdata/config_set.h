// `zrvdata config set FIELD VALUE`: one field of ZORVANE.CFG changed after
// checking the value, the file written whole; nothing else changes.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "pc/dos/dos.h"
#include "zrvdata/fields.h"

namespace zrvdata {

// The whole-number rule gives 0 for anything it cannot read; a 0 is a value
// only when the text spells zero ("0", " -$00").
bool SpellsZero(std::string_view text);

// Why value (host text) cannot go into field, or nullopt when it can; on
// success stored holds it in the form the field's write_stored takes.
std::optional<std::string> EncodeConfigValue(const pc::Dos& dos, const NamedField& field,
                                             std::string_view value, FieldValue& stored);

// Sets the field; a refused value (status 2, the reason on err) changes
// nothing. I/O failures are the I/O error report (pc::IoError).
int SetConfigField(pc::Dos& dos, std::string_view field_name, std::string_view value,
                   std::ostream& out, std::ostream& err);

}  // namespace zrvdata
