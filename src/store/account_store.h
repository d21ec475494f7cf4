#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The account token, in plain text; it is stored only in protected form.
std::string readToken();
enum class TokenWrite {
    Stored,
    KeptForThisRun, // it cannot be stored protected: held in memory until the program ends
};
TokenWrite writeToken(const std::string& token);
// Why the token is held in memory only (the key's path and the system's reason), or nothing
// when it is stored.
std::optional<std::string> tokenKeptForThisRunBecause();
// Drops a token held in memory (a new run, or a test).
void forgetTokenKeptForThisRun();
// Rewrites a token stored in the clear (by an earlier version) in protected form.
void protectStoredToken();
// -1 when there is no account row or it cannot be read.
int32_t readIddinamico();
void writeIddinamico(int32_t iddinamico);
