// The kit's one rule for whole numbers typed by the user or given on the
// command line.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// Optional leading blanks, an optional '+' or '-', then decimal digits or '$'
// and hexadecimal digits, up to the end of the text; the value must fit in a
// signed 32-bit number. Anything else (trailing blanks, the empty text, a value
// too large) gives 0.
std::int32_t ParseWholeNumber(std::string_view text);

}  // namespace pc
