#pragma once

#include <functional>
#include <string>
#include <string_view>

// What the token check needs from the windows.
struct TokenCheckUi {
    std::function<void(std::string_view)> appendLogText;
    // Shows the token dialog and gives what the user entered; closing it ends the process.
    std::function<std::string()> askForToken;
};

enum TokenCheckResult { TokenInvalid = -1, TokenUnreachable = 0, TokenValid = 1 };

// Asks the service whether the stored token is valid. At start (confirmed false) the demo
// token and tokens shorter than 5 bytes are taken as invalid without asking.
int checkToken(bool confirmed, const TokenCheckUi& ui);

// Checks the stored token and asks for another until the service accepts one or cannot be
// reached.
void promptForToken(const TokenCheckUi& ui);
