// A merchant's first day, driving the real program: the main window, its task pump and the
// worker thread against the demo service, from the accepted token until every picture is on
// disk. Then picture downloads over a slow link, with the kept connection and with a new one
// per request.
#include "app/windowed_start_up.h"
#include "bench_measures.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "core/task_queue.h"
#include "demo_service_process.h"
#include "gui/main_window.h"
#include "platform/recording_prompts.h"
#include "platform/secret_protection_sodium.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/database.h"
#include "support/temp_dir.h"
#include "sync/concurrent_transfers.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"
#include "sync/worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

namespace {

struct Options {
    int items = 100000;
    int lists = 5;
    int clients = 10000;
    int quotations = 10000;
    int pictures = 10000;
    int latencyMs = 20;
    int timeoutSeconds = 900;
    int transfers = defaultSettings().transfersInFlight;
};

Options parse(int argc, char** argv) {
    Options o;
    const std::pair<const char*, int*> known[] = {
        {"--items", &o.items},           {"--clients", &o.clients},
        {"--quotations", &o.quotations}, {"--pictures", &o.pictures},
        {"--latency-ms", &o.latencyMs},  {"--timeout", &o.timeoutSeconds},
        {"--transfers", &o.transfers}};
    for (int i = 1; i < argc; i += 2) {
        const std::string key = argv[i];
        const auto option = std::find_if(std::begin(known), std::end(known),
                                         [&](const auto& k) { return key == k.first; });
        if (option == std::end(known) || i + 1 >= argc) {
            std::fprintf(key == "--help" ? stdout : stderr,
                         "usage: first_day_bench [--items N] [--clients N] [--quotations N] "
                         "[--pictures N] [--latency-ms N] [--timeout SECONDS] [--transfers N]\n");
            std::exit(key == "--help" ? 0 : 2);
        }
        *option->second = std::atoi(argv[i + 1]);
    }
    return o;
}

int64_t openedConnections() {
    const HttpResponse answer = httpRequest(settings().serviceBaseUrl + "admin/connections");
    const std::string body = answer.body.c_str();
    const auto at = body.find("\"opened\"");
    return at == std::string::npos ? -1 : std::atoll(body.c_str() + body.find(':', at) + 1);
}

// Downloads pictures 1..count as the worker does (several at once with transfers above 1, on
// kept connections); gives seconds and connections opened.
std::pair<double, int64_t> downloadPictures(int count, bool keepConnection, int transfers) {
    setConnectionReuse(keepConnection);
    dropThreadConnection();
    const int64_t before = openedConnections();
    dropThreadConnection();
    resetTransferCounts();
    const auto start = std::chrono::steady_clock::now();
    if (keepConnection && transfers > 1) {
        std::vector<FileDownload> downloads;
        for (int id = 1; id <= count; ++id)
            downloads.push_back({itemPictureUrl(id),
                                 "quiltra-data/latencia-" + std::to_string(id % transfers) + ".bmp",
                                 bitmapSignature});
        downloadFilesConcurrently(downloads, transfers, nullptr, [](size_t, DownloadResult) {});
    } else {
        for (int id = 1; id <= count; ++id)
            downloadFileResult(itemPictureUrl(id), "quiltra-data/latencia.bmp");
    }
    std::printf("  %d transfers in flight at most, %lld connections opened\n",
                transferCounts().mostInFlight,
                static_cast<long long>(transferCounts().connectionsOpened));
    const double took = secondsSince(start);
    uiQueue.clear();
    setConnectionReuse(true);
    dropThreadConnection();
    return {took, openedConnections() - before - 1}; // less the count query itself
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    offscreenUnlessAPlatformIsSet();
    QApplication app(argc, argv);
    TempWorkingDir dir;
    SodiumSecretProtection protection((dir.path() / "key").string());
    setSecretProtection(&protection);

    std::printf("Starting the demo service: %d items, %d price lists, %d clients, %d "
                "quotations...\n",
                options.items, options.lists, options.clients, options.quotations);
    std::fflush(stdout);
    const std::string token = "first-day-token-0123456789";
    const auto service = startDemoService(
        dir.path(), DemoSizes{options.items, options.lists, options.clients, options.quotations},
        token);
    if (!service)
        return 1;
    Settings withTransfers = settings();
    withTransfers.transfersInFlight = options.transfers;
    setSettings(withTransfers);

    MainWindow window;
    window.resize(1180, 720);
    window.show();
    RecordingPrompts prompts; // the warning at start is answered at once
    setPrompts(&prompts);

    startUp(windowedStartUpSteps(
        window, [&] { return token; }, [] { std::thread(workerMain).detach(); }));
    const auto accepted = std::chrono::steady_clock::now();
    std::printf("Token accepted; measuring...\n");
    std::fflush(stdout);

    // The store, watched from a thread of its own (its own connection).
    std::atomic<double> storeComplete{-1};
    std::atomic<bool> stopWatching{false};
    const int items = options.items;
    std::thread watcher([&] {
        while (!stopWatching && storeComplete < 0) {
            Statement itemCount(mainDb(), "SELECT count(*) FROM items");
            Statement priceCount(mainDb(), "SELECT count(*) FROM tarifas");
            Statement clientCount(mainDb(), "SELECT count(*) FROM clientes");
            if (itemCount.step() == SQLITE_ROW && priceCount.step() == SQLITE_ROW &&
                clientCount.step() == SQLITE_ROW && itemCount.columnInt(0) == items &&
                priceCount.columnInt(0) == items * options.lists &&
                clientCount.columnInt(0) == options.clients)
                storeComplete = secondsSince(accepted);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    double windowComplete = -1;
    double picturesDone = -1;
    double worstLogLag = 0;
    UiStallMeter stalls;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (const Tarea front = frontTask(uiQueue); front.kind == LogLine)
            worstLogLag = std::max(worstLogLag, ageOfLogLine(front.text));
        if (windowComplete < 0 && static_cast<int>(itemCatalog.items.size()) == items &&
            static_cast<int>(priceLists.size()) == options.lists &&
            std::all_of(priceLists.begin(), priceLists.end(),
                        [&](const TipoDeCobro& l) {
                            return static_cast<int>(l.tarifas.size()) == items;
                        }) &&
            static_cast<int>(clientList.size()) == options.clients)
            windowComplete = secondsSince(accepted);
        // Every picture fetched or refused, and the log shown.
        if (windowComplete >= 0 && picturesDone < 0 && backgroundQueue.empty() && uiQueue.empty() &&
            secondsSince(accepted) > 2)
            picturesDone = secondsSince(accepted);
        if (picturesDone >= 0 || secondsSince(accepted) > options.timeoutSeconds)
            QApplication::quit();
    });
    sampler.start(100);
    QApplication::exec();
    const double longestStallMs = stalls.longestMs();
    stopWatching = true;
    watcher.join();
    const auto logLines = static_cast<size_t>(window.logEdit()->lines().rowCount());
    const double firstDayPeak = peakMiB();

    // Pictures over a slow link: the worker's way, once keeping the connection, once not.
    std::pair<double, int64_t> kept{0, 0}, fresh{0, 0};
    if (options.pictures > 0) {
        httpRequest(settings().serviceBaseUrl +
                    "admin/latency?ms=" + std::to_string(options.latencyMs));
        std::printf("Downloading %d pictures with %d ms of latency, kept connection...\n",
                    options.pictures, options.latencyMs);
        std::fflush(stdout);
        kept = downloadPictures(options.pictures, true, options.transfers);
        // One at a time on a new connection each: the same whatever --transfers says, so
        // measured once, with --transfers 1.
        if (options.transfers == 1) {
            std::printf("...and with a new connection per picture...\n");
            std::fflush(stdout);
            fresh = downloadPictures(options.pictures, false, 1);
        }
    }

    struct Row {
        const char* measure;
        double figure;
        const char* unit;
        const char* target;
        bool met;
    };
    // Past 100,000 items the targets are those of a million.
    const bool large = options.items > 100000;
    const double windowTarget = large ? 35 : 15;
    const double peakTarget = large ? 800 : 600;
    const Row rows[] = {
        {"token -> store holds everything", storeComplete, "s", "", true},
        {"token -> window holds catalogue, lists, clients", windowComplete, "s",
         large ? "<= 35 s" : "<= 15 s", windowComplete >= 0 && windowComplete <= windowTarget},
        {"token -> every picture on disk, log shown", picturesDone, "s", "", picturesDone >= 0},
        {"log view lag behind the queue (worst)", worstLogLag, "s", "<= 1 s", worstLogLag <= 1},
        {"longest UI-thread stall", longestStallMs, "ms", "<= 100 ms", longestStallMs <= 100},
        {"peak memory through the first day", firstDayPeak, "MiB",
         large ? "<= 800 MiB" : "<= 600 MiB", firstDayPeak <= peakTarget},
        {"pictures, kept connection", kept.first, "s", "<= 240 s", kept.first <= 240},
        {"  TCP connections opened", static_cast<double>(kept.second), "", "<= 10",
         kept.second <= 10},
        {"pictures, new connection each", fresh.first, "s", "(comparison)", true},
        {"  TCP connections opened", static_cast<double>(fresh.second), "", "", true},
    };
    std::printf("\n%d items, %d clients, %d quotations; %zu log lines shown; %d pictures at %d "
                "ms\n\n%-48s %12s  %s\n",
                options.items, options.clients, options.quotations, logLines, options.pictures,
                options.latencyMs, "measure", "figure", "target");
    bool allMet = true;
    for (const Row& r : rows) {
        std::printf("%-48s %9.2f %-3s %-12s %s\n", r.measure, r.figure, r.unit, r.target,
                    r.met ? (r.target[0] == '<' ? "met" : "") : "MISSED");
        allMet &= r.met;
    }
    std::printf("The longest stall came with a task of kind %d at the queue's front.\n",
                stalls.kindAtFront());
    // How far the sync went, for a merchant too large for it.
    const auto rowCount = [](const char* table) {
        Statement statement(mainDb(), std::string("SELECT count(*) FROM ") + table);
        return statement.step() == SQLITE_ROW ? statement.columnInt(0) : -1;
    };
    std::printf("The store holds %d items, %d prices, %d clients, %d quotations; the window %zu "
                "items.\n",
                rowCount("items"), rowCount("tarifas"), rowCount("clientes"),
                rowCount("cotizaciones"), itemCatalog.items.size());
    std::printf("\n%s\n", allMet ? "All targets met." : "Some targets were MISSED.");
    std::fflush(stdout);
    setPrompts(nullptr);
    service->kill(); // no destructor runs past endProcess
    // The worker is never joined: end here, as the program does.
    endProcess(allMet ? 0 : 1);
}
