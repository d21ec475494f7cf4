#pragma once

#include <string>

// Writes `from` compressed as gzip to `to` (by way of a temporary file beside it, so that `to`
// is either whole or not there); false when it could not. `from` is left as it is.
bool gzipFile(const std::string& from, const std::string& to);
