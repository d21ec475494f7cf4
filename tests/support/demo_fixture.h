/*
 * Runs the client's sync code against a demo server inside the test process, on top of the store
 * fixture's working directory and databases. Setup fills a demo store, starts the server on it and
 * points the settings at its address. Sleeping, clock and sound are then redirected into the
 * fixture's own fields, which tests read back along with the server's request log and the queued
 * UI tasks. Teardown undoes the redirections.
 */
#pragma once

#include "core/settings.h"
#include "demo_server.h"
#include "platform/recording_sound_player.h"
#include "store/account_store.h"
#include "support/store_fixture.h"
#include "support/worker_state.h"
#include "sync/http_transport.h"
#include "sync/notification_processing.h"
#include "sync/polling.h"
#include "sync/request_health.h"
#include "sync/sleep.h"
#include "sync/worker.h"

#include <algorithm>

// A client workspace talking to a demo service on 127.0.0.1, with sleeps and sounds recorded
// instead of waited for and played.
class DemoServiceTest : public StoreTest {
  protected:
    static constexpr const char* token = "dGVzdC10b2tlbi0xMjM0NTY3ODkw+/=";

    void SetUp() override {
        StoreTest::SetUp();
        // Needs the base setup done first, since that creates the working directory.
        demoStore = std::make_unique<DemoStore>((dir->path() / "service.db").string());
        demoStore->generate(
            DemoSizes{.items = 60, .priceLists = 2, .clients = 5, .quotations = 4, .seed = 7});
        server = std::make_unique<DemoServer>(*demoStore, token, 517);
        ASSERT_GT(server->start(0), 0);
        Settings s = defaultSettings();
        // Read only after the server has started.
        s.serviceBaseUrl = server->baseUrl();
        setSettings(s);
        writeToken(token);
        // Time passes only by the sleeps, so pauses are measured in them.
        setSleepFunction([this](int n) {
            // Advances the clock without waiting: sleeps of 30 and 5 leave {30, 5} here and move
            // the clock from 1000 to 1035.
            sleeps.push_back(n);
            fakeSeconds += n;
        });
        setClockFunction([this] { return fakeSeconds; });
        setSoundPlayer(&sounds);
        TransportLimits limits;
        limits.connectTimeoutSeconds = 5;
        limits.lowSpeedTimeSeconds = 5;
        setTransportLimits(limits);
        waitSeconds = 30;
        resetWorkerState();
        resetRequestHealth();
    }

    void TearDown() override {
        stopService();
        // The installed functions capture this fixture, so they must be gone before it is
        // destroyed.
        setSleepFunction(nullptr);
        setClockFunction(nullptr);
        setSoundPlayer(nullptr);
        setSettings(defaultSettings());
        setTransportLimits(TransportLimits{});
        urgentQueue.clear();
        backgroundQueue.clear();
        StoreTest::TearDown();
    }

    // Hangs up first: the service would otherwise wait for the kept connection's next request.
    void stopService() {
        dropThreadConnection();
        server->stop();
    }

    void fault(const std::string& action, const std::string& mode, int ms = 0) {
        server->setFault(action, Fault{mode, ms});
    }

    // Requests the service received whose target contains the text.
    size_t requestsWith(const std::string& text) const {
        // Counts by substring, so an empty text counts every request.
        const auto all = server->requests();
        return static_cast<size_t>(
            std::count_if(all.begin(), all.end(), [&](const LoggedRequest& r) {
                return r.target.find(text) != std::string::npos;
            }));
    }

    std::vector<Tarea> uiTasksOtherThanLog() const {
        std::vector<Tarea> tasks;
        for (const auto& t : uiQueue.snapshot())
            if (t.kind != LogLine)
                tasks.push_back(t);
        return tasks;
    }

    // Compares the whole line without its time; connection failure lines that loggedTexts leaves
    // out are never found.
    bool logged(const std::string& text) const {
        const auto texts = loggedTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Declared before the server so that it is destroyed after it.
    std::unique_ptr<DemoStore> demoStore;
    std::unique_ptr<DemoServer> server;
    std::vector<int> sleeps;
    double fakeSeconds = 1000;
    RecordingSoundPlayer sounds;
};
