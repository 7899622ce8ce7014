#pragma once
// Val: the number a token stands for.
//
// Called by the range pass for every token and by the raster pass for every painted one.
// Spaces, tabs and line feeds are ignored wherever they stand. Then come an optional sign, decimal
// digits with at most one period (whatever the locale), and an optional exponent: E or D in either
// case, an optional sign and digits. Reading stops at the first character that does not fit, so a
// carriage return, a comma or a second period ends the number; a token without digits is 0.
// The result is correctly rounded; beyond the range of a double it is +-infinity, below it 0.
// Val reads the short numbers most tokens hold in place and hands every other token to
// NumberReader, which holds the whole grammar in a fixed amount of memory.

#include <string_view>

#include "run/NumberGrammar.h"

namespace varneska {

double Val(std::string_view token) noexcept;

// The same for a token inside a text that goes on to readableEnd (at or after the token's end, in
// the same text; an empty token may point anywhere): Val may look at the characters
// after the token, never using them, and so reads the digits of a number a register at a time.
// The passes call it with their text's end.
double Val(std::string_view token, const char* readableEnd) noexcept;

}  // namespace varneska
