#pragma once

#include <string>

// Writes a new self-signed certificate (PEM) valid for the given subject alternative names,
// such as "IP:127.0.0.1,DNS:localhost", and its private key (PEM, readable by the user only).
// It is its own authority: a client that trusts the certificate file trusts the service.
bool writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath,
                                const std::string& alternativeNames);
