#pragma once

#include <functional>
#include <string_view>

// The steps of start-up that other layers provide. An empty step is skipped; the order in
// which startUp calls them never changes.
struct StartUpSteps {
    std::function<void()> openDatabases;
    std::function<void()> loadNumberFormat;
    std::function<void()> createBoldFont;
    // The catalogue with its pictures and price lists.
    std::function<void()> loadItems;
    std::function<void()> loadClientes;
    std::function<void(std::string_view)> appendLogText;
    std::function<void()> promptForToken;
    std::function<void()> buildMainUi;
    std::function<void()> startWorker;
    std::function<void()> startUiTimer;
};

extern const char* const startUpWarningText;
// Shown until the databases open whole when the disk refuses them at start.
extern const char* const diskFullAtStartCaption;
extern const char* const diskFullAtStartText;
extern const char* const diskFailingAtStartCaption;
extern const char* const diskFailingAtStartText;

// Runs start-up on the UI thread: lock, workspace, databases (waited for while the disk refuses
// them), loading, the warning, the token check, the rest of the windows and the worker.
void startUp(const StartUpSteps& steps);
