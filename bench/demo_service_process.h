#pragma once

#include "core/settings.h"
#include "demo_store.h"
#include "support/child_process.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

// Starts the demo service as a process of its own, generating a merchant of this size with
// its state in dir, and points the settings at it. Nothing (after saying why) when it did
// not start.
inline std::unique_ptr<ChildProcess> startDemoService(const std::filesystem::path& dir,
                                                      const DemoSizes& size,
                                                      const std::string& token) {
    auto service = std::make_unique<ChildProcess>(
        DEMO_SERVICE_PATH,
        std::vector<std::string>{
            "--port", "0", "--state", (dir / "service.db").string(), "--items",
            std::to_string(size.items), "--lists", std::to_string(size.priceLists), "--clients",
            std::to_string(size.clients), "--quotations", std::to_string(size.quotations), "--seed",
            std::to_string(size.seed), "--token", token},
        dir.string());
    if (!service->waitForOutput("Token de la cuenta demo")) {
        std::fprintf(stderr, "the demo service did not start:\n%s\n", service->output().c_str());
        return nullptr;
    }
    const std::string& output = service->output();
    const auto at = output.find("http://127.0.0.1:");
    Settings s = defaultSettings();
    s.serviceBaseUrl = output.substr(at, output.find('\n', at) - at);
    setSettings(s);
    return service;
}
