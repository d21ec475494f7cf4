// The days after the first, driving the real program: the main window, its task pump and the
// worker thread against the demo service. After a first day (every picture already on disk),
// the merchant changes many items at once, then a whole price list; how long until the store
// and the window hold the changes, what it costs the counter. With --soak, a simulated week of
// log lines and item changes through the window, its resident memory sampled each day.
#include "app/windowed_start_up.h"
#include "bench_measures.h"
#include "core/activity_log.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "core/task_queue.h"
#include "core/workspace.h"
#include "demo_service_process.h"
#include "gui/editor/quotation_editor.h"
#include "gui/main_window.h"
#include "platform/recording_prompts.h"
#include "platform/secret_protection_sodium.h"
#include "quote/item_filter.h"
#include "search/search_text.h"
#include "store/catalog_changes.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/database.h"
#include "support/temp_dir.h"
#include "sync/http_transport.h"
#include "sync/worker.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <json/value.h>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <vector>

namespace {

struct Options {
    int items = 100000;
    std::vector<int> bursts{2000, 20000};
    ServiceLink link;
    int timeoutSeconds = 1800;
    bool soak = false;
    int soakLines = 5000000;
    int soakChanges = 50000;
    int transfers = defaultSettings().transfersInFlight;
    int maxInFlight = 0; // the demo's limit over the link (0: none)
};

[[noreturn]] void usage(bool asked) {
    std::fprintf(asked ? stdout : stderr,
                 "usage: afternoon_bench [--items N] [--bursts N,N,...] [--latency-ms N] "
                 "[--bandwidth-mbit N]\n"
                 "                       [--tls] [--http2] [--timeout SECONDS] [--transfers N]\n"
                 "                       [--max-in-flight N]\n"
                 "       afternoon_bench --soak [--items N] [--lines N] [--changes N]\n");
    std::exit(asked ? 0 : 2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        bool* const flag = key == "--soak"    ? &o.soak
                           : key == "--tls"   ? &o.link.tls
                           : key == "--http2" ? &o.link.http2
                                              : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        if (i + 1 >= argc)
            usage(key == "--help");
        const std::string value = argv[++i];
        if (key == "--items")
            o.items = std::atoi(value.c_str());
        else if (key == "--latency-ms")
            o.link.latencyMs = std::atoi(value.c_str());
        else if (key == "--bandwidth-mbit")
            o.link.bandwidthMbit = std::atoi(value.c_str());
        else if (key == "--timeout")
            o.timeoutSeconds = std::atoi(value.c_str());
        else if (key == "--transfers")
            o.transfers = std::atoi(value.c_str());
        else if (key == "--max-in-flight")
            o.maxInFlight = std::atoi(value.c_str());
        else if (key == "--lines")
            o.soakLines = std::atoi(value.c_str());
        else if (key == "--changes")
            o.soakChanges = std::atoi(value.c_str());
        else if (key == "--bursts") {
            o.bursts.clear();
            std::stringstream list(value);
            for (std::string n; std::getline(list, n, ',');)
                o.bursts.push_back(std::atoi(n.c_str()));
        } else
            usage(key == "--help");
    }
    return o;
}

// Runs the event loop until the condition holds or the time is up; false when it is up.
template <typename Condition> bool runUntil(Condition condition, double timeoutSeconds) {
    const auto start = std::chrono::steady_clock::now();
    bool held = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if ((held = condition()) || secondsSince(start) > timeoutSeconds)
            QApplication::exit();
    });
    check.start(50);
    QApplication::exec();
    return held;
}

// The sum of the stocks of items [first, first + count) in the store (this thread's
// connection) and in the window's catalogue.
int64_t storedStock(int first, int count) {
    Statement sum(mainDb(), "SELECT total(stock) FROM items WHERE id>=? AND id<?");
    sum.bind(1, first);
    sum.bind(2, first + count);
    return sum.step() == SQLITE_ROW ? static_cast<int64_t>(sum.columnDouble(0)) : -1;
}
int64_t shownStock(int first, int count) {
    int64_t total = 0;
    for (int id = first; id < first + count; ++id)
        if (const int position = findItem(id); position >= 0)
            total += itemCatalog.items[static_cast<size_t>(position)].stock;
    return total;
}

double storedPrice(int32_t listId, int32_t itemId) {
    Statement price(mainDb(), "SELECT precio FROM tarifas WHERE idtipodecobro=? AND iditem=?");
    price.bind(1, listId);
    price.bind(2, itemId);
    return price.step() == SQLITE_ROW ? price.columnDouble(0) : -1;
}

// The line among the newest 20,000: with several transfers in flight the pictures of the
// changed items follow within a second, five lines each, and push it far from the end. Looked
// for ten times a second at most, so that the looking costs the window little.
bool logShows(const MainWindow& window, const std::string& text) {
    static auto lastLook = std::chrono::steady_clock::time_point{};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook < std::chrono::milliseconds(100))
        return false;
    lastLook = now;
    const LogLines& lines = window.logEdit()->lines();
    const QString wanted = QString::fromStdString(text);
    for (int row = lines.rowCount() - 1; row >= 0 && row >= lines.rowCount() - 20000; --row)
        if (lines.line(row).contains(wanted))
            return true;
    return false;
}

// A request to the demo's control interface (its own address, never through a proxy), made on
// another thread while the window goes on: the service's own work (changing 20,000 items takes
// it a moment) is no stall of the window.
void askTheService(const std::string& url) {
    auto call = std::async(std::launch::async, [url] { httpRequest(url); });
    runUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
             600);
}

struct Row {
    std::string measure;
    double figure;
    const char* unit;
    std::string target;
    bool met;
};

void printRows(const std::vector<Row>& rows, bool& allMet) {
    for (const Row& r : rows) {
        std::printf("%-58s %10.3f %-4s %-14s %s\n", r.measure.c_str(), r.figure, r.unit,
                    r.target.c_str(), r.met ? (r.target.empty() ? "" : "met") : "MISSED");
        allMet &= r.met;
    }
    std::fflush(stdout);
}

// What the worker writes for a change of one item, from a thread of its own, with the tasks
// it queues: the soak's changes without the network.
void storeChangedItem(int32_t id, int32_t stock) {
    Json::Value item;
    item["id"] = id;
    item["titulo"] = "Artículo de prueba " + std::to_string(id);
    item["buscables"] = "*articulo*prueba*" + std::to_string(id) + "*";
    item["stock"] = stock;
    Json::Value prices(Json::arrayValue);
    Json::Value price;
    price["idtc"] = 1;
    price["precio"] = 100.0 + stock;
    prices.append(price);
    upsertItem(item);
    upsertItemPrices(id, prices);
    logMessage("Actualizando Item " + std::to_string(id) + "\r\n");
    pushTask(uiQueue, ReloadItemsAndTarifas, id);
    pushTask(uiQueue, ReloadItems, 0);
}

// The log on disk after the soak's week: its files' total, and whether the oldest of them still
// holds the week's first line.
Row logKeptOnDisk() {
    uint64_t total = 0;
    std::string oldest;
    for (int n = 0;; ++n) {
        const std::string file = n == 0 ? dataPath("bitacora.log")
                                        : dataPath("bitacora.log." + std::to_string(n) + ".gz");
        std::error_code missing;
        const auto size = std::filesystem::file_size(file, missing);
        if (missing)
            break;
        total += size;
        oldest = file;
    }
    const std::string firstLine = "Descargando archivo 0 del día 1\r\n";
    const std::string command = "zcat -f '" + oldest + "' | head -c 4096";
    std::string head;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        head.assign(buffer, std::fread(buffer, 1, sizeof buffer, pipe));
        pclose(pipe);
    }
    const double mib = static_cast<double>(total) / (1 << 20);
    const bool weekKept = head.find(firstLine) != std::string::npos;
    return {std::string("soak: log on disk, the whole week ") + (weekKept ? "kept" : "NOT kept"),
            mib, "MiB", "<= 56 MiB", weekKept && mib <= 56};
}

int soak(const Options& options) {
    TempWorkingDir dir;
    std::filesystem::create_directories("quiltra-data/img");
    if (!openDatabasesIn((dir.path() / "quiltra-data").string()))
        return 1;
    {
        AtomicWrite write(mainDb());
        for (int id = 1; id <= options.items; ++id)
            storeChangedItem(id, 1);
        write.commit();
    }
    uiQueue.clear();
    MainWindow window;
    window.resize(1180, 720);
    window.show();
    window.buildMainUi();
    pushTask(uiQueue, ReloadItemsAndTarifas, 0);
    window.startPump(1);
    runUntil([] { return itemCatalog.items.size() > 0 && uiQueue.empty(); }, 600);
    window.openQuotationEditor(0);

    // A day: its share of log lines, as the worker logs them, with its changes among them.
    const int days = 7;
    const int linesPerDay = options.soakLines / days;
    const int changesPerDay = options.soakChanges / days;
    std::vector<double> resident;
    std::printf("Soak: %d items, %d days of %d log lines and %d item changes\n", options.items,
                days, linesPerDay, changesPerDay);
    std::fflush(stdout);
    int32_t nextItem = 1;
    const auto start = std::chrono::steady_clock::now();
    for (int day = 1; day <= days; ++day) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            const int linesPerChange = std::max(1, linesPerDay / std::max(1, changesPerDay));
            for (int line = 0, changed = 0; line < linesPerDay; ++line) {
                logMessage("Descargando archivo " + std::to_string(line) + " del día " +
                           std::to_string(day) + "\r\n");
                if (line % linesPerChange == 0 && changed++ < changesPerDay) {
                    storeChangedItem(nextItem, day + 1);
                    nextItem = nextItem % options.items + 1;
                }
                // As fast as the window takes them, never a day's worth queued at once.
                while (uiQueue.size() > 20000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            done = true;
        });
        runUntil([&] { return done && uiQueue.empty() && !window.reloadInFlight(); }, 3600);
        worker.join();
        resident.push_back(residentMiB());
        std::printf("day %d: resident %.1f MiB, %d log lines held, %.0f s\n", day, resident.back(),
                    window.logEdit()->lines().rowCount(), secondsSince(start));
        std::fflush(stdout);
    }
    const double growth = resident.back() - resident.front();
    bool allMet = true;
    std::printf("\n%-58s %10s %-4s %s\n", "measure", "figure", "", "target");
    printRows({{"soak: resident memory, last day minus first day", growth, "MiB", "<= 10 MiB",
                growth <= 10},
               logKeptOnDisk()},
              allMet);
    return allMet ? 0 : 1;
}

// An editor filtered to a part of the catalogue beside the unfiltered one, as a counter that
// looks for something keeps it: what a change that makes one of its rows join or leave costs
// the UI thread, the window's way of taking a change of items (as the pump does once the store
// holds it), each item renamed out of the filter and back.
Row filteredEditorCostPerChange(MainWindow& window, int changes) {
    QuotationEditor* filtered = window.openQuotationEditor(0);
    filtered->findChild<QLineEdit*>("1001")->setText("tornillo");
    const auto& items = itemCatalog.items;
    const size_t step = std::max<size_t>(1, items.size() / static_cast<size_t>(changes));
    clockid_t uiClock{};
    pthread_getcpuclockid(pthread_self(), &uiClock);
    const double before = threadCpuSeconds(uiClock);
    int done = 0;
    for (size_t i = 0; i + step <= items.size() && done < changes; i += step, done += 2) {
        const Item original = items[i];
        Item renamed = original;
        renamed.buscables = containsAllWords(original.buscables, {"tornillo"})
                                ? std::string("*otro*")
                                : std::string("*tornillo*");
        // Its prices as they are: only the search text changes.
        std::vector<std::pair<int32_t, double>> prices;
        for (const TipoDeCobro& list : priceLists)
            if (const Tarifa* price = findTarifa(list, original.id))
                prices.emplace_back(list.id, price->precio);
        for (const Item& state : {renamed, original})
            window.itemsChanged(
                applyItemChanges(itemCatalog, priceLists, {{state.id, state, prices}}));
    }
    const double perChange = (threadCpuSeconds(uiClock) - before) / std::max(1, done) * 1000;
    const bool same = filtered->itemModel().rows() == filterItems("tornillo", false);
    window.closeQuotationEditor(filtered);
    return {"filtered editor: UI CPU per change joining or leaving it", perChange, "ms", "<= 1 ms",
            same && perChange <= 1};
}

// The running program against the service, and what the afternoon's figures are taken against.
struct Afternoon {
    Afternoon(const Options& o, const DemoService& s, MainWindow& w)
        : options(o), service(s), window(w) {}
    const Options& options;
    const DemoService& service;
    MainWindow& window;
    clockid_t workerClock{};
    double firstDayPeak = 0;
    UiStallMeter stalls;
    std::vector<Row> rows;
};

// The first day until the window holds the catalogue, an editor open on it and the log as full
// as a real first day leaves it; false when it did not end in time.
bool runFirstDay(Afternoon& a, int lists) {
    const bool done = runUntil(
        [&] {
            return static_cast<int>(itemCatalog.items.size()) == a.options.items &&
                   static_cast<int>(priceLists.size()) == lists && uiQueue.empty() &&
                   backgroundQueue.empty() && !a.window.reloadInFlight() &&
                   a.window.listPage() != nullptr;
        },
        a.options.timeoutSeconds);
    // An editor open on the whole catalogue, as at a counter.
    a.window.openQuotationEditor(0);
    runUntil([] { return false; }, 3); // the last log lines of the first day
    // A real first day logs about 700,000 lines at 100,000 items (here the pictures were on
    // disk already), and from then on the log holds between 200,000 and 250,000 lines: it
    // starts the afternoon at the top of that, as the first day's figure.
    while (a.window.logEdit()->lines().rowCount() < 250000) {
        const int missing = std::min(500, 250000 - a.window.logEdit()->lines().rowCount());
        std::string lines;
        for (int i = 0; i < missing; ++i)
            lines += "2026-12-16 08:00:00: Descargando archivo " + std::to_string(i) + "\n";
        a.window.appendLogText(lines);
    }
    return done;
}

// What the window costs at rest, in CPU seconds a second, less the worker's.
double idleCpuRate(const Afternoon& a) {
    const double before = processCpuSeconds() - threadCpuSeconds(a.workerClock);
    const auto start = std::chrono::steady_clock::now();
    runUntil([] { return false; }, 5);
    return (processCpuSeconds() - threadCpuSeconds(a.workerClock) - before) / secondsSince(start);
}

// What the service saw of a phase: bytes on the wire, connections, requests in flight.
void addTrafficRows(Afternoon& a, const std::string& name, const Traffic& seen,
                    const ProxySide& proxy) {
    a.rows.push_back(
        {name + "MB on the wire", static_cast<double>(seen.bytesSent) / 1e6, "MB", "", true});
    a.rows.push_back({name + "connections the service accepted", static_cast<double>(seen.accepted),
                      "", "", true});
    a.rows.push_back(
        {name + "most requests in flight", static_cast<double>(seen.mostInFlight), "", "", true});
    // The client's own count, on both threads, since the phase began.
    const TransferCounts client = transferCounts();
    a.rows.push_back({name + "client: connections opened",
                      static_cast<double>(client.connectionsOpened), "", "", true});
    a.rows.push_back({name + "client: most transfers in flight",
                      static_cast<double>(client.mostInFlight), "", "", true});
    if (a.options.link.http2)
        a.rows.push_back({name + "client connections (nghttpx)",
                          static_cast<double>(proxy.connections), "", "", true});
}

// The merchant changes items [firstId, firstId + count) at once and announces them: how long
// until the store, the list and the log hold them, and what it costs the counter.
void measureBurst(Afternoon& a, int firstId, int count) {
    const bool large = a.options.items > 100000;
    const double idleRate = idleCpuRate(a);
    const int64_t stockBefore = storedStock(firstId, count);
    const int64_t lastStockBefore = shownStock(firstId + count - 1, 1);
    const uint64_t readsBefore = a.window.storeReadsStarted();
    const int lastId = firstId + count - 1;
    a.stalls.reset();
    double peak = 0;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] { peak = std::max(peak, residentMiB()); });
    memory.start(100);
    const Traffic trafficBefore = serviceTraffic(a.service, true);
    resetTransferCounts();
    const ProxySide proxyBefore = proxySide(a.service);
    const double cpuBefore = processCpuSeconds();
    const double workerBefore = threadCpuSeconds(a.workerClock);
    const auto announced = std::chrono::steady_clock::now();
    askTheService(a.service.demoUrl + "admin/items?desde=" + std::to_string(firstId) +
                  "&cantidad=" + std::to_string(count));
    std::printf("%d item changes announced...\n", count);
    std::fflush(stdout);
    // The store is watched from a thread of its own (its own connection), whose CPU is
    // not the counter's.
    std::atomic<double> stored{-1};
    std::atomic<bool> stopWatching{false};
    clockid_t watcherClock{};
    std::thread watcher([&] {
        pthread_getcpuclockid(pthread_self(), &watcherClock);
        while (!stopWatching && stored < 0) {
            if (storedStock(firstId, count) == stockBefore + count)
                stored = secondsSince(announced);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    double shown = -1, logged = -1, pictures = -1;
    const std::string lastLine = "Actualizando Item " + std::to_string(lastId);
    runUntil(
        [&] {
            // The whole range is summed only once the last item shows its change: the sum
            // itself would hold the UI thread up.
            if (shown < 0 && shownStock(lastId, 1) == lastStockBefore + 1 &&
                shownStock(firstId, count) == stockBefore + count)
                shown = secondsSince(announced);
            if (logged < 0 && logShows(a.window, lastLine))
                logged = secondsSince(announced);
            // Each stored change asks for its item's picture: asked for, all of them, once
            // none is left queued.
            if (stored >= 0 && pictures < 0 && backgroundQueue.empty())
                pictures = secondsSince(announced);
            return stored >= 0 && shown >= 0 && logged >= 0 && pictures >= 0;
        },
        a.options.timeoutSeconds);
    const int64_t transfers = transferCounts().transfers;
    const double watcherCpu = threadCpuSeconds(watcherClock);
    stopWatching = true;
    watcher.join();
    const double clientCpu = processCpuSeconds() - cpuBefore;
    const double workerCpu = threadCpuSeconds(a.workerClock) - workerBefore;
    memory.stop();
    const Traffic seen = serviceTraffic(a.service) - trafficBefore;
    const ProxySide proxyAfter = proxySide(a.service);
    const double behind = std::max(shown, logged) - stored;
    const double busyCpu = clientCpu - workerCpu - watcherCpu - idleRate * secondsSince(announced);
    const double cpuPerChange = busyCpu / count * 1000;
    std::printf("At rest the window took %.1f ms of CPU a second; the burst took %llu reads "
                "of the store.\n",
                idleRate * 1000,
                static_cast<unsigned long long>(a.window.storeReadsStarted() - readsBefore));
    const std::string n = std::to_string(count) + " changes: ";
    const double lagTarget = count > 2000 ? 2 : 1;
    const double cpuTarget = large ? 5 : 1;
    std::vector<Row>& rows = a.rows;
    rows.push_back({n + "announcement -> every change stored", stored, "s", "", stored >= 0});
    // A host that serves a few at once: within two minutes for a thousand changes, and at most
    // one request in ten turned away.
    const bool limited = a.options.maxInFlight > 0;
    if (limited && count <= 1000)
        rows.back() = {n + "announcement -> every change stored", stored, "s", "<= 120 s",
                       stored >= 0 && stored <= 120};
    rows.push_back(
        {n + "announcement -> every picture asked for", pictures, "s", "", pictures >= 0});
    if (limited) {
        const double share =
            transfers > 0 ? static_cast<double>(seen.turnedAway) / static_cast<double>(transfers)
                          : 0;
        rows.push_back(
            {n + "requests turned away (429)", static_cast<double>(seen.turnedAway), "", "", true});
        rows.push_back({n + "client: requests sent", static_cast<double>(transfers), "", "", true});
        rows.push_back({n + "share of requests turned away", share, "", "<= 0.1", share <= 0.1});
    }
    rows.push_back(
        {n + "announcement -> window holds the last (items)", shown, "s", "", shown >= 0});
    rows.push_back(
        {n + "announcement -> window holds the last (log)", logged, "s", "", logged >= 0});
    rows.push_back({n + "window behind the store", behind, "s",
                    "<= " + std::to_string(static_cast<int>(lagTarget)) + " s",
                    shown >= 0 && logged >= 0 && behind <= lagTarget});
    rows.push_back({n + "CPU per change, UI and loader", cpuPerChange, "ms",
                    "<= " + std::to_string(static_cast<int>(cpuTarget)) + " ms",
                    cpuPerChange <= cpuTarget});
    rows.push_back({n + "CPU per change, worker", workerCpu / count * 1000, "ms", "", true});
    rows.push_back(
        {n + "longest UI-thread stall (task kind " + std::to_string(a.stalls.kindAtFront()) + ")",
         a.stalls.longestMs(), "ms", "<= 100 ms", a.stalls.longestMs() <= 100});
    // Within the sampler's own noise (1 %) of what the first day left.
    rows.push_back({n + "peak resident memory", peak, "MiB",
                    "<= " + std::to_string(static_cast<int>(a.firstDayPeak * 1.01)) + " MiB",
                    peak <= a.firstDayPeak * 1.01});
    addTrafficRows(a, n, seen,
                   {proxyAfter.connections - proxyBefore.connections,
                    proxyAfter.requests - proxyBefore.requests,
                    proxyAfter.http2Requests - proxyBefore.http2Requests});
}

// A whole price list changes: "updateTarifas". The worker then fetches every list again; the
// store holds the new prices once it has done so (the notification leaves the inbox).
void measurePriceListChange(Afternoon& a) {
    const int32_t listId = priceLists.size() > 1 ? priceLists[1].id : 1;
    const int32_t itemId = a.options.items;
    const double before = storedPrice(listId, itemId);
    a.stalls.reset();
    const Traffic trafficBefore = serviceTraffic(a.service, true);
    resetTransferCounts();
    const ProxySide proxyBefore = proxySide(a.service);
    const auto announced = std::chrono::steady_clock::now();
    askTheService(a.service.demoUrl + "admin/tarifa?lista=" + std::to_string(listId) +
                  "&porcentaje=5");
    std::printf("Price list %d changed...\n", listId);
    std::fflush(stdout);
    double stored = -1, shown = -1;
    double newPrice = before;
    const auto updatePending = [] {
        Statement pending(inboxDb(),
                          "SELECT count(*) FROM entrada WHERE notificacion='updateTarifas'");
        return pending.step() == SQLITE_ROW && pending.columnInt(0) > 0;
    };
    runUntil(
        [&] {
            if (stored < 0 && (newPrice = storedPrice(listId, itemId)) != before &&
                !updatePending())
                stored = secondsSince(announced);
            if (stored >= 0 && shown < 0 && findPrice(listId, itemId) == newPrice)
                shown = secondsSince(announced);
            return shown >= 0;
        },
        a.options.timeoutSeconds);
    const ProxySide proxyAfter = proxySide(a.service);
    a.rows.push_back({"updateTarifas: announcement -> store holds every list again", stored, "s",
                      "", stored >= 0});
    a.rows.push_back({"updateTarifas: window behind the store", shown - stored, "s", "<= 3 s",
                      shown >= 0 && shown - stored <= 3});
    a.rows.push_back({"updateTarifas: longest UI-thread stall (task kind " +
                          std::to_string(a.stalls.kindAtFront()) + ")",
                      a.stalls.longestMs(), "ms", "<= 100 ms", a.stalls.longestMs() <= 100});
    addTrafficRows(a, "updateTarifas: ", serviceTraffic(a.service) - trafficBefore,
                   {proxyAfter.connections - proxyBefore.connections,
                    proxyAfter.requests - proxyBefore.requests,
                    proxyAfter.http2Requests - proxyBefore.http2Requests});
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    offscreenUnlessAPlatformIsSet();
    QApplication app(argc, argv);
    if (options.soak)
        endProcess(soak(options));

    TempWorkingDir dir;
    SodiumSecretProtection protection((dir.path() / "key").string());
    setSecretProtection(&protection);
    const int lists = 5;
    std::printf("Starting the demo service: %d items, %d price lists...\n", options.items, lists);
    std::fflush(stdout);
    const std::string token = "afternoon-token-0123456789";
    const auto service = startDemoService(dir.path(), DemoSizes{options.items, lists, 1000, 100},
                                          token, options.link);
    if (!service)
        return 1;
    Settings withTransfers = settings();
    withTransfers.transfersInFlight = options.transfers;
    setSettings(withTransfers);
    // Every picture is already on disk: the afternoon, not the first day.
    std::filesystem::create_directories("quiltra-data/img");
    for (int id = 1; id <= options.items; ++id)
        std::ofstream(itemImagePath(id)) << 'x';

    MainWindow window;
    window.resize(1180, 720);
    window.show();
    RecordingPrompts prompts;
    setPrompts(&prompts);
    Afternoon afternoon{options, *service, window};
    startUp(windowedStartUpSteps(
        window, [&] { return token; },
        [&] {
            std::thread worker(workerMain);
            pthread_getcpuclockid(worker.native_handle(), &afternoon.workerClock);
            worker.detach();
        }));
    std::printf("First day...\n");
    std::fflush(stdout);
    const bool firstDay = runFirstDay(afternoon, lists);
    const double afterFirstDay = residentMiB();
    // The kernel's high-water mark and the size now are counted a little differently.
    afternoon.firstDayPeak = std::max(peakMiB(), afterFirstDay);
    std::printf("First day %s; resident %.1f MiB, peak %.1f MiB\n", firstDay ? "done" : "NOT DONE",
                afterFirstDay, afternoon.firstDayPeak);
    std::fflush(stdout);
    // The afternoon goes over the link.
    setLink(*service, options.link.latencyMs, options.link.bandwidthMbit);
    if (options.maxInFlight > 0)
        httpRequest(service->demoUrl + "admin/limit?n=" + std::to_string(options.maxInFlight));

    int firstId = 1;
    for (const int count : options.bursts) {
        measureBurst(afternoon, firstId, count);
        firstId += count;
    }
    measurePriceListChange(afternoon);

    afternoon.rows.push_back(filteredEditorCostPerChange(window, 2000));

    std::printf("\n%d items, %d price lists, link %s; first day: resident after %.1f MiB, peak "
                "%.1f MiB\n\n%-58s %10s %-4s %s\n",
                options.items, lists, options.link.describe().c_str(), afterFirstDay,
                afternoon.firstDayPeak, "measure", "figure", "", "target");
    bool allMet = firstDay;
    printRows(afternoon.rows, allMet);
    std::printf("\n%s\n", allMet ? "All targets met." : "Some targets were MISSED.");
    std::fflush(stdout);
    setPrompts(nullptr);
    service->kill();
    endProcess(allMet ? 0 : 1); // the worker is never joined
}
