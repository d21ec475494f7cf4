#pragma once

#include <cstdint>
#include <string_view>

// Reads text the way C's atol does: leading blanks, one sign, then digits up to the first other
// character; no digits give 0. Saturates instead of overflowing.
int64_t readLeadingInteger(std::string_view text);
