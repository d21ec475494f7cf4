// A merchant's first day, driving the real program: the main window, its task pump and the
// worker thread against the demo service, from the accepted token until every picture is on
// disk. Then, over a link like a distant service's (latency, bandwidth, TLS or HTTP/2), the
// worker downloads pictures again and stores a FullUpdate, beside the same FullUpdate on
// loopback; each phase with the bytes on the wire, the connections and the requests in flight
// the service saw.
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
    int timeoutSeconds = 900;
    bool compareFresh = false;
    bool catalogueOnly = false; // the first day's pictures are let go once the window is full
    ServiceLink link{.latencyMs = 20};
    int transfers = defaultSettings().transfersInFlight;
    int updates = 1; // FullUpdates over the link and on loopback, taken in turns
};

[[noreturn]] void usage(bool asked) {
    std::fprintf(
        asked ? stdout : stderr,
        "usage: first_day_bench [--items N] [--clients N] [--quotations N] "
        "[--pictures N] [--latency-ms N]\n"
        "                       [--bandwidth-mbit N] [--tls] [--http2] "
        "[--compare-fresh] [--timeout SECONDS] [--transfers N]\n"
        "                       [--catalogue-only] [--updates N]\n"
        "The first day runs on loopback (over TLS or HTTP/2 when asked); the pictures "
        "and a\nFullUpdate after it go over the link: --latency-ms and "
        "--bandwidth-mbit.\n--http2 puts the demo behind nghttpx (scripts/bench-far.sh "
        "installs it).\n--compare-fresh also downloads the pictures with a new "
        "connection each.\n--catalogue-only lets the first day's pictures go once the "
        "window holds\neverything (a million of them would take the afternoon).\n--updates N "
        "runs N FullUpdates over the link and N on loopback, in turns,\nand compares "
        "their medians (one run of each varies by a quarter at a million items).\n");
    std::exit(asked ? 0 : 2);
}

Options parse(int argc, char** argv) {
    Options o;
    const std::pair<const char*, int*> known[] = {{"--items", &o.items},
                                                  {"--clients", &o.clients},
                                                  {"--quotations", &o.quotations},
                                                  {"--pictures", &o.pictures},
                                                  {"--latency-ms", &o.link.latencyMs},
                                                  {"--bandwidth-mbit", &o.link.bandwidthMbit},
                                                  {"--timeout", &o.timeoutSeconds},
                                                  {"--transfers", &o.transfers},
                                                  {"--updates", &o.updates}};
    const std::pair<const char*, bool*> flags[] = {{"--tls", &o.link.tls},
                                                   {"--http2", &o.link.http2},
                                                   {"--compare-fresh", &o.compareFresh},
                                                   {"--catalogue-only", &o.catalogueOnly}};
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        const auto flag = std::find_if(std::begin(flags), std::end(flags),
                                       [&](const auto& f) { return key == f.first; });
        if (flag != std::end(flags)) {
            *flag->second = true;
            continue;
        }
        const auto option = std::find_if(std::begin(known), std::end(known),
                                         [&](const auto& k) { return key == k.first; });
        if (option == std::end(known) || i + 1 >= argc)
            usage(key == "--help");
        *option->second = std::atoi(argv[++i]);
    }
    return o;
}

// What one phase cost on the line.
struct PhaseTraffic {
    double seconds = -1;
    Traffic seen;          // by the demo
    ProxySide proxy;       // by nghttpx, in front of it
    TransferCounts client; // by the client's transport, both threads
};

// Runs the phase (which gives the seconds it took, -1 when it did not end) and takes what the
// demo and nghttpx saw meanwhile.
template <typename Phase> PhaseTraffic measurePhase(const DemoService& service, Phase phase) {
    const Traffic before = serviceTraffic(service, true);
    const ProxySide proxyBefore = proxySide(service);
    PhaseTraffic measured;
    resetTransferCounts();
    measured.seconds = phase();
    measured.client = transferCounts();
    measured.seen = serviceTraffic(service) - before;
    const ProxySide proxyAfter = proxySide(service);
    measured.proxy = {proxyAfter.connections - proxyBefore.connections,
                      proxyAfter.requests - proxyBefore.requests,
                      proxyAfter.http2Requests - proxyBefore.http2Requests};
    return measured;
}

// Pictures 1..count through the worker, as it downloads them after a first day.
double picturesThroughTheWorker(int count, int timeoutSeconds) {
    std::vector<int32_t> ids;
    for (int id = 1; id <= count; ++id)
        ids.push_back(id);
    backgroundQueue.pushUniqueBatch(DownloadItemImage, ids);
    const auto start = std::chrono::steady_clock::now();
    // A task leaves the queue once it is done.
    while (backgroundQueue.countOf(DownloadItemImage).queued > 0) {
        if (secondsSince(start) > timeoutSeconds)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        uiQueue.clear(); // no window takes them here
    }
    return secondsSince(start);
}

// Downloads pictures 1..count on this thread, one after another, each on a new connection:
// the comparison with kept connections.
double picturesOnFreshConnections(int count) {
    const auto start = std::chrono::steady_clock::now();
    setConnectionReuse(false);
    for (int id = 1; id <= count; ++id)
        downloadFileResult(itemPictureUrl(id), "quiltra-data/latencia.bmp");
    uiQueue.clear();
    setConnectionReuse(true);
    dropThreadConnection();
    return secondsSince(start);
}

// The merchant sends a "FullUpdate": from the poll that stores it until the worker has stored
// everything again (the notification leaves the inbox).
double fullUpdate(const DemoService& service, int timeoutSeconds) {
    const auto inInbox = [] {
        Statement pending(inboxDb(),
                          "SELECT count(*) FROM entrada WHERE notificacion='FullUpdate'");
        return pending.step() == SQLITE_ROW && pending.columnInt(0) > 0;
    };
    httpRequest(service.demoUrl + "admin/notify?notificacion=FullUpdate");
    const auto asked = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> polled;
    while (secondsSince(asked) < timeoutSeconds) {
        const bool pending = inInbox();
        if (polled && !pending)
            return secondsSince(*polled);
        if (pending && !polled)
            polled = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        uiQueue.clear();
    }
    return -1;
}

// -1 when any run did not end.
double median(std::vector<double> values) {
    if (values.empty() || *std::min_element(values.begin(), values.end()) < 0)
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Row {
    std::string measure;
    double figure;
    const char* unit;
    const char* target;
    bool met;
};

void addPhaseRows(std::vector<Row>& rows, const std::string& name, const PhaseTraffic& phase,
                  bool behindProxy) {
    rows.push_back({name, phase.seconds, "s", "", phase.seconds >= 0});
    rows.push_back(
        {"  MB on the wire", static_cast<double>(phase.seen.bytesSent) / 1e6, "MB", "", true});
    rows.push_back({"  connections the service accepted", static_cast<double>(phase.seen.accepted),
                    "", "", true});
    rows.push_back(
        {"  most requests in flight", static_cast<double>(phase.seen.mostInFlight), "", "", true});
    rows.push_back({"  client: connections opened",
                    static_cast<double>(phase.client.connectionsOpened), "", "", true});
    rows.push_back({"  client: most transfers in flight",
                    static_cast<double>(phase.client.mostInFlight), "", "", true});
    if (behindProxy) {
        rows.push_back({"  client connections (nghttpx)",
                        static_cast<double>(phase.proxy.connections), "", "", true});
        rows.push_back({"  requests over HTTP/2 (nghttpx)",
                        static_cast<double>(phase.proxy.http2Requests), "", "", true});
    }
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
        token, options.link);
    if (!service)
        return 1;
    Settings withTransfers = settings();
    withTransfers.transfersInFlight = options.transfers;
    setSettings(withTransfers);
    const Traffic beforeFirstDay = serviceTraffic(*service, true);
    const ProxySide proxyBeforeFirstDay = proxySide(*service);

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
        if (windowComplete >= 0 && options.catalogueOnly)
            backgroundQueue.removeWhere(
                [](const Tarea& task) { return task.kind == DownloadItemImage; });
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
    const Traffic firstDayTraffic = serviceTraffic(*service) - beforeFirstDay;
    const size_t firstDayProxyConnections =
        proxySide(*service).connections - proxyBeforeFirstDay.connections;

    // Then the link: the pictures again and a FullUpdate, as a distant service sends them.
    setLink(*service, options.link.latencyMs, options.link.bandwidthMbit);
    PhaseTraffic pictures, fresh, loopbackUpdate, linkUpdate;
    if (options.pictures > 0) {
        std::printf("Downloading %d pictures through the worker over %s...\n", options.pictures,
                    options.link.describe().c_str());
        std::fflush(stdout);
        pictures = measurePhase(*service, [&] {
            return picturesThroughTheWorker(options.pictures, options.timeoutSeconds);
        });
        if (options.compareFresh) {
            std::printf("...and with a new connection per picture...\n");
            std::fflush(stdout);
            fresh = measurePhase(*service,
                                 [&] { return picturesOnFreshConnections(options.pictures); });
        }
    }
    // In turns, each side first every other time: the store's state drifts from one to the next.
    std::vector<double> linkSeconds, loopbackSeconds;
    for (int run = 0; run < std::max(options.updates, 1); ++run) {
        for (const bool overTheLink : {run % 2 == 0, run % 2 != 0}) {
            std::printf("A FullUpdate %s...\n", overTheLink ? "over the link" : "on loopback");
            std::fflush(stdout);
            if (overTheLink)
                setLink(*service, options.link.latencyMs, options.link.bandwidthMbit);
            else
                setLink(*service, 0, 0);
            PhaseTraffic& update = overTheLink ? linkUpdate : loopbackUpdate;
            update = measurePhase(*service,
                                  [&] { return fullUpdate(*service, options.timeoutSeconds); });
            (overTheLink ? linkSeconds : loopbackSeconds).push_back(update.seconds);
        }
    }

    // Each target is checked at the size it was set for: those of 100,000 items hold for a
    // smaller merchant too, those of a million from a million on. Between the two, and for the
    // link against loopback below a million (where the link's fixed latency is most of a short
    // update), the figure is shown without a target.
    const bool small = options.items <= 100000;
    const bool million = options.items >= 1000000;
    const bool sized = small || million;
    const double windowTarget = small ? 15 : 35;
    const double peakTarget = small ? 600 : 800;
    const auto count = [](int64_t n) { return static_cast<double>(n); };
    const auto megabytes = [](int64_t bytes) { return static_cast<double>(bytes) / 1e6; };
    std::vector<Row> rows = {
        {"token -> store holds everything", storeComplete, "s", "", true},
        {"token -> window holds catalogue, lists, clients", windowComplete, "s",
         !sized ? "" : (small ? "<= 15 s" : "<= 35 s"),
         windowComplete >= 0 && (!sized || windowComplete <= windowTarget)},
        {options.catalogueOnly ? "token -> window, queue and log done (pictures let go)"
                               : "token -> every picture on disk, log shown",
         picturesDone, "s", "", picturesDone >= 0},
        {"log view lag behind the queue (worst)", worstLogLag, "s", "<= 1 s", worstLogLag <= 1},
        {"longest UI-thread stall", longestStallMs, "ms", "<= 100 ms", longestStallMs <= 100},
        {"peak memory through the first day", firstDayPeak, "MiB",
         !sized ? "" : (small ? "<= 600 MiB" : "<= 800 MiB"), !sized || firstDayPeak <= peakTarget},
        {"  first day: MB on the wire", megabytes(firstDayTraffic.bytesSent), "MB", "", true},
        {"  first day: connections the service accepted", count(firstDayTraffic.accepted), "", "",
         true},
        {"  first day: most requests in flight", count(firstDayTraffic.mostInFlight), "", "", true},
    };
    if (options.link.http2)
        rows.push_back({"  first day: client connections (nghttpx)",
                        count(static_cast<int64_t>(firstDayProxyConnections)), "", "", true});
    addPhaseRows(rows, "pictures through the worker", pictures, options.link.http2);
    if (options.compareFresh)
        addPhaseRows(rows, "pictures, new connection each", fresh, options.link.http2);
    addPhaseRows(rows, "FullUpdate over the link", linkUpdate, options.link.http2);
    addPhaseRows(rows, "FullUpdate on loopback", loopbackUpdate, options.link.http2);
    const double linkMedian = median(linkSeconds);
    const double loopbackMedian = median(loopbackSeconds);
    if (linkSeconds.size() > 1) {
        for (size_t i = 0; i < linkSeconds.size(); ++i) {
            rows.push_back({"FullUpdate over the link, run " + std::to_string(i + 1),
                            linkSeconds[i], "s", "", linkSeconds[i] >= 0});
            rows.push_back({"FullUpdate on loopback, run " + std::to_string(i + 1),
                            loopbackSeconds[i], "s", "", loopbackSeconds[i] >= 0});
        }
        rows.push_back({"FullUpdate over the link, median", linkMedian, "s", "", true});
        rows.push_back({"FullUpdate on loopback, median", loopbackMedian, "s", "", true});
    }
    if (linkMedian > 0 && loopbackMedian > 0)
        rows.push_back({"FullUpdate: link against loopback", linkMedian / loopbackMedian, "x",
                        million ? "<= 1.2 x" : "", !million || linkMedian / loopbackMedian <= 1.2});
    // The client's own count of its connections and transfers in flight goes here once the
    // transport reports them; until then the service's side stands for it.
    std::printf("\n%d items, %d clients, %d quotations; %zu log lines shown; %d pictures; link "
                "%s\n\n%-52s %12s  %s\n",
                options.items, options.clients, options.quotations, logLines, options.pictures,
                options.link.describe().c_str(), "measure", "figure", "target");
    bool allMet = true;
    for (const Row& r : rows) {
        std::printf("%-52s %9.2f %-3s %-12s %s\n", r.measure.c_str(), r.figure, r.unit, r.target,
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
