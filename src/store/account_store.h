#pragma once

#include <cstdint>
#include <string>

// The account token, in plain text; it is stored only in protected form.
std::string readToken();
void writeToken(const std::string& token);
// Rewrites a token stored in the clear (by an earlier version) in protected form.
void protectStoredToken();
// -1 when there is no account row or it cannot be read.
int32_t readIddinamico();
void writeIddinamico(int32_t iddinamico);
