// The counter program of the counter day: the real program as the app's main builds it, with a
// seeded person at the keys, a journal of what the person did and saw, a disk whose room the
// day sets, and a meter of how late the UI thread runs. Started, killed and started again by
// counter_day on one workspace.
#include "app/program_end.h"
#include "app/windowed_start_up.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "counter_day/journal.h"
#include "counter_day/meters.h"
#include "counter_day/person.h"
#include "gui/busy_request.h"
#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "gui/quotation_list_page.h"
#include "gui/token_dialog.h"
#include "platform/qt/qt_prompts.h"
#include "platform/secret_protection_sodium.h"
#include "platform/sound_player_canberra.h"
#include "platform/ui_thread.h"
#include "sync/worker.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    uint64_t seed = 1;
    std::filesystem::path run;
    std::string token;
    int paceMs = 30;
};

[[noreturn]] void usage(bool asked) {
    std::fputs("usage: counter_day_counter --seed N --run RUN --token T [--pace-ms 30]\n"
               "  Run from the workspace folder; RUN holds journal.jsonl, disk-room and quiet.\n",
               asked ? stdout : stderr);
    std::exit(asked ? 0 : 2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--help")
            usage(true);
        if (i + 1 >= argc)
            usage(false);
        const std::string value = argv[++i];
        try {
            if (key == "--seed")
                o.seed = std::stoull(value);
            else if (key == "--run")
                o.run = value;
            else if (key == "--token")
                o.token = value;
            else if (key == "--pace-ms")
                o.paceMs = std::max(1, std::stoi(value));
            else
                usage(false);
        } catch (const std::exception&) {
            usage(false);
        }
    }
    if (o.run.empty())
        usage(false);
    return o;
}

QtMessageHandler qtHandler = nullptr;

// A key nobody took is what a person's keys often are: not worth a line each.
void quietKeyWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith("Keyboard event not accepted"))
        return;
    if (qtHandler)
        qtHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::filesystem::create_directories(options.run);
    Journal journal(options.run / "journal.jsonl");
    journal.setLife(journal.earlierLives() + 1);
    {
        Json::Value start;
        start["kind"] = "start";
        start["pid"] = static_cast<int>(::getpid());
        journal.write(start);
    }
    // Before any database opens: every connection sees the room the day gives.
    QuotaVfs disk;
    DiskRoomWatcher room(disk, options.run / "disk-room");

    installLastResortTerminate();
    SodiumSecretProtection tokenProtection(SodiumSecretProtection::defaultKeyPath());
    setSecretProtection(&tokenProtection);
    CanberraSoundPlayer sounds;
    setSoundPlayer(&sounds);
    int qtArgc = 1; // the options above are this program's, not Qt's
    QApplication app(qtArgc, argv);
    qtHandler = qInstallMessageHandler(quietKeyWarnings);
    markUiThread();
    QApplication::setApplicationName("quiltra-puntodeventa");
    QApplication::setWindowIcon(applicationIcon());

    MainWindow window;
    window.setWindowTitle("Quiltra - Punto de Venta - Versión " QUILTRA_VERSION);
    window.showFittingScreen();
    endOnTerminationSignals(window);
    endOnFatalErrors(window);

    InvoiceInHand invoice;
    JournalingOpener opener(journal, invoice);
    window.setDocumentOpener(&opener);

    QtPrompts prompts(&window);
    setPrompts(&prompts);
    setSettings(loadSettings(settingsPath()));
    installBusyRunner(60);

    // The person answers the token dialog too, so it is at the keys before start-up runs.
    Person person(window, journal, invoice,
                  {options.seed, options.paceMs, options.token, options.run / "quiet"});
    StallMeter meter;
    StallSampler sampler(meter,
                         options.run / ("stalls-" + std::to_string(journal.life()) + ".txt"));
    StatsWriter stats(journal, meter);
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTimer startUpDone;
    startUpDone.setInterval(100);
    // A cashier who started the program again mid-day does not wait for the first sync to
    // show the list: a few seconds after the window, the sale goes on. The meter waits for the
    // list, as start-up's own work is not the counter's.
    bool ready = false;
    QObject::connect(&startUpDone, &QTimer::timeout, [&] {
        // The list is built after the start's mark is in the log: from here a kill leaves a
        // marked gap.
        if (!ready && window.listPage()) {
            ready = true;
            Json::Value line;
            line["kind"] = "ready";
            journal.write(line);
        }
        const bool listShown = window.listPage() && window.tabControl()->currentIndex() == 1;
        if (listShown || sinceStart.elapsed() >= 4000)
            person.beginActions();
        if (!listShown && sinceStart.elapsed() < 20000)
            return;
        startUpDone.stop();
        meter.start();
    });
    startUpDone.start();

    startUp(windowedStartUpSteps(
        window, [&window] { return askForToken(&window); },
        [] { std::thread(workerMain).detach(); }));

    endAfterEventLoop(window, QApplication::exec());
}
