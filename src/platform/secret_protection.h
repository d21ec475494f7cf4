#pragma once

#include <optional>
#include <string>

// Protects a secret for the current user before it is stored.
class SecretProtection {
  public:
    virtual ~SecretProtection() = default;
    // The protected form, or nothing when protection is not possible.
    virtual std::optional<std::string> protect(const std::string& plain) = 0;
    // True when stored is in the protected form (whether or not it can be undone).
    virtual bool isProtected(const std::string& stored) const = 0;
    // The plain secret, or nothing when stored is protected but cannot be undone.
    virtual std::optional<std::string> unprotect(const std::string& stored) = 0;
    // Why the last protect or unprotect gave nothing, in words for the user (the key's path
    // and the system's reason); empty when it did not fail.
    virtual std::string lastFailure() const { return {}; }
};

SecretProtection& secretProtection();
// Installs an implementation; the caller keeps it alive. nullptr restores the default, which
// protects nothing: without an implementation no secret is stored.
void setSecretProtection(SecretProtection* implementation);
