// Where each interface's implementation is installed, and what stands in before one is: the
// program installs the real ones at start, tests install doubles.
#include "platform/secret_protection.h"
#include "platform/sound_player.h"

namespace {

// Protects nothing, so nothing secret is stored; reads only what was stored in the clear.
class NoSecretProtection : public SecretProtection {
  public:
    std::optional<std::string> protect(const std::string&) override { return std::nullopt; }
    bool isProtected(const std::string&) const override { return false; }
    std::optional<std::string> unprotect(const std::string& stored) override { return stored; }
};

class SilentSoundPlayer : public SoundPlayer {
  public:
    bool playAndWait(const std::string&) override { return false; }
};

NoSecretProtection noProtection;
SecretProtection* currentProtection = &noProtection;
SilentSoundPlayer silence;
SoundPlayer* currentPlayer = &silence;

} // namespace

SecretProtection& secretProtection() {
    return *currentProtection;
}

void setSecretProtection(SecretProtection* implementation) {
    currentProtection = implementation ? implementation : &noProtection;
}

SoundPlayer& soundPlayer() {
    return *currentPlayer;
}

void setSoundPlayer(SoundPlayer* implementation) {
    currentPlayer = implementation ? implementation : &silence;
}
