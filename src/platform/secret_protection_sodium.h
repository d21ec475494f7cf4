#pragma once

#include "platform/secret_protection.h"

#include <optional>
#include <string>

// libsodium secretbox with a random key kept in a file readable only by the user.
class SodiumSecretProtection : public SecretProtection {
  public:
    explicit SodiumSecretProtection(std::string keyPath);
    std::optional<std::string> protect(const std::string& plain) override;
    bool isProtected(const std::string& stored) const override;
    std::optional<std::string> unprotect(const std::string& stored) override;
    std::string lastFailure() const override { return failure_; }

    // "$XDG_CONFIG_HOME/quiltra-tpv/token.key", or under "~/.config" without XDG_CONFIG_HOME.
    static std::string defaultKeyPath();

  private:
    std::optional<std::string> loadKey(bool createIfMissing);
    std::string cannotWrite(const char* reason) const;
    std::string keyPath_;
    std::string failure_;
};
