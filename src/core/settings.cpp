/*
 * Turns the settings file into a Settings value and holds the one in force for the process.
 * loadSettings works on its own copy of the defaults, so what it reads takes effect only when
 * passed to setSettings. Readers get a copy made under the mutex, and keep their old values until
 * they call settings() again.
 */
#include "core/settings.h"

#include "core/workspace.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

std::string trim(const std::string& text) {
    // Text of blanks alone has no first character to keep and gives an empty string.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::mutex settingsMutex;
Settings current = defaultSettings();

} // namespace

Settings defaultSettings() {
    return Settings{
        "https://quiltra.example.com/",
        "Wk5hcXVlbG9wZW1pdGFyYWZpbmVzdGFidWxhY2lvbnBhcmFkZW1vc3RyYWNpb25lc3lwcnVlYmFzbm9yZWFsQk==",
        "",
        6,
    };
}

std::string settingsPath() {
    return dataPath("ajustes.conf");
}

Settings loadSettings(const std::string& path) {
    Settings result = defaultSettings();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::string content = trim(line);
        if (content.empty() || content.front() == '#')
            continue;
        // Splits at the first '=', so a value may contain more of them: "demoToken=ab==" gives
        // "ab==". A key given twice keeps its last accepted value.
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "%s: line without '=' ignored\n", path.c_str());
            continue;
        }
        const std::string key = trim(content.substr(0, equals));
        const std::string value = trim(content.substr(equals + 1));
        if (key == "serviceBaseUrl") {
            result.serviceBaseUrl = value;
            // An empty address stays empty instead of becoming "/".
            if (!result.serviceBaseUrl.empty() && result.serviceBaseUrl.back() != '/')
                result.serviceBaseUrl += '/';
        } else if (key == "demoToken") {
            result.demoToken = value;
        } else if (key == "caFile") {
            result.caFile = value;
        } else if (key == "transfersInFlight") {
            const int count = std::atoi(value.c_str());
            // atoi stops at the first character that is no digit, so "12x" would pass as 12; the
            // digit check refuses it. An empty value reads as 0 and fails the range.
            if (count >= 1 && count <= maxTransfersInFlight &&
                value.find_first_not_of("0123456789") == std::string::npos)
                result.transfersInFlight = count;
            else
                std::fprintf(
                    stderr, "%s: transfersInFlight '%s' is not a number from 1 to %d; %d kept\n",
                    path.c_str(), value.c_str(), maxTransfersInFlight, result.transfersInFlight);
        } else {
            std::fprintf(stderr, "%s: unknown setting '%s' ignored\n", path.c_str(), key.c_str());
        }
    }
    return result;
}

Settings settings() {
    std::lock_guard lock(settingsMutex);
    return current;
}

void setSettings(Settings value) {
    std::lock_guard lock(settingsMutex);
    current = std::move(value);
}
