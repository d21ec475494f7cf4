#pragma once

#include <string>

// Values a user may change in the settings file; everything else is fixed.
struct Settings {
    std::string serviceBaseUrl; // scheme, host and a final "/"
    std::string demoToken;
    // Certificates (PEM) of a private authority the service's certificate is checked against,
    // instead of the system's; certificates are always checked.
    std::string caFile;
    // Requests the worker keeps in flight to the service at once (pictures, item changes);
    // 1 sends one and waits for its answer before the next.
    int transfersInFlight = 6;
};

inline constexpr int maxTransfersInFlight = 64;

Settings defaultSettings();

// The settings file: "ajustes.conf" in the data directory.
std::string settingsPath();

// Reads "key=value" lines over the defaults. Blank lines and lines starting with '#' are
// skipped; unknown keys are reported on standard error and ignored. A missing file gives the
// defaults.
Settings loadSettings(const std::string& path);

// The settings in force for this process (a copy: both threads read them).
Settings settings();
void setSettings(Settings value);
