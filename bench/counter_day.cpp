// A counter's whole day under fire, reproducible from its seed: the real program (as a child
// process, with the person at the counter inside it) against the demo service, while the
// merchant and the other counters change what it holds, faults come and go, and the program is
// killed and started again. When the day ends and both sides are quiet, the checks compare what
// each holds. On a failure it prints the seed, the step and the evidence, and keeps the folder.
#include "counter_day/counter_process.h"
#include "counter_day/day_checks.h"
#include "counter_day/day_plan.h"
#include "counter_day/day_reading.h"
#include "demo_service_process.h"
#include "sync/http_transport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    uint64_t seed = 1;
    bool shortDay = false;
    DayShape shape;
    int latencyMs = 20;
    int paceMs = 30;
    // Once the worker was idle a second, it polls again only after thirty more idle ones: the
    // pictures still to fetch hold the polls back, and a full day ends with tens of thousands.
    int quietSeconds = 600;
    std::string keep; // the folder to run in, kept
};

[[noreturn]] void usage(bool asked) {
    std::fprintf(asked ? stdout : stderr,
                 "usage: counter_day [--seed N] [--short] [--items N] [--minutes N] [--kills N]\n"
                 "                   [--latency-ms N] [--pace-ms N] [--quiet-seconds N] "
                 "[--keep DIR]\n");
    std::exit(asked ? 0 : 2);
}

Options parse(int argc, char** argv) {
    Options o;
    // The full day: 100,000 items, an eight-hour shift in 20 minutes, a hundred kills.
    o.shape.lengthMs = 20 * 60000;
    o.shape.items = 100000;
    o.shape.kills = 100;
    o.shape.longestFaultMs = 120000;
    std::optional<int> items, minutes, kills;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--short") {
            o.shortDay = true;
            continue;
        }
        if (i + 1 >= argc)
            usage(key == "--help");
        const std::string value = argv[++i];
        if (key == "--seed")
            o.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "--items")
            items = std::atoi(value.c_str());
        else if (key == "--minutes")
            minutes = std::atoi(value.c_str());
        else if (key == "--kills")
            kills = std::atoi(value.c_str());
        else if (key == "--latency-ms")
            o.latencyMs = std::atoi(value.c_str());
        else if (key == "--pace-ms")
            o.paceMs = std::atoi(value.c_str());
        else if (key == "--quiet-seconds")
            o.quietSeconds = std::atoi(value.c_str());
        else if (key == "--keep")
            o.keep = value;
        else
            usage(key == "--help");
    }
    if (o.shortDay) {
        o.shape.lengthMs = 120000;
        o.shape.items = 20000;
        o.shape.kills = 3;
        o.shape.longestFaultMs = 12000;
        // A bound for a day that never settles, not a target: after the faults, a backlog of
        // pictures held the notifications back for over 90 s (seed 11, 2 cores).
        o.quietSeconds = 300;
    }
    if (items)
        o.shape.items = *items;
    if (minutes)
        o.shape.lengthMs = int64_t{*minutes} * 60000;
    if (kills)
        o.shape.kills = *kills;
    return o;
}

// How long a life runs before its resident memory stands for the hour.
constexpr double settledLifeSeconds = 10;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Day {
  public:
    Day(const Options& o, DemoService& service, fs::path dir)
        : o_(o), service_(service), dir_(std::move(dir)), run_(dir_ / "run"), ws_(dir_ / "ws"),
          counter_(COUNTER_DAY_COUNTER_PATH,
                   {"--seed", std::to_string(o.seed), "--run", run_.string(), "--token", token,
                    "--pace-ms", std::to_string(o.paceMs)},
                   ws_.string(),
                   {"QT_QPA_PLATFORM=offscreen", "LANG=es_AR.UTF-8", "LC_ALL=es_AR.UTF-8",
                    "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                    "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string()}) {}

    static constexpr const char* token = "dia-de-mostrador";

    int run();

  private:
    // Sets a fault on an action (or "*"), remembered so that the day's end lifts it.
    void fault(const std::string& action, const std::string& rest) {
        faulted_.insert(action);
        admin("fault?accion=" + action + rest);
    }
    std::string admin(const std::string& what) {
        const HttpResponse answer = httpRequest(service_.demoUrl + "admin/" + what);
        lastStatus_ = answer.failed ? 0 : answer.status;
        return answer.body;
    }
    void startCounter() {
        record_.lives = ++lives_;
        lifeStarted_ = Clock::now();
        counter_.start((run_ / ("counter-" + std::to_string(lives_) + ".out")).string());
    }
    void apply(const DayEvent& e);
    std::vector<int32_t> savedHere() const;
    std::optional<ServiceDump> dump() { return readServiceDump(admin("dump")); }
    void checkWhileDown(const DayEvent& e);
    bool quiet();
    void setRoom(std::optional<int64_t> bytes);

    const Options& o_;
    DemoService& service_;
    fs::path dir_, run_, ws_;
    CounterProcess counter_;
    int lives_ = 0;
    int lastStatus_ = 0;
    DayRecord record_;
    std::map<std::string, int> done_; // events applied, by kind
    std::vector<Verdict> duringDay_;
    std::multimap<int64_t, std::string> endings_; // what lifts a fault, by time
    std::set<std::string> faulted_;               // actions a fault was set on
    Clock::time_point start_;
    Clock::time_point lifeStarted_;
};

std::vector<int32_t> Day::savedHere() const {
    std::set<int32_t> ids;
    for (const JournalEntry& e : readJournal((run_ / "journal.jsonl").string()).entries)
        if ((e.kind == "saved" || e.kind == "invoiced") && e.quotation > 0)
            ids.insert(e.quotation);
    return {ids.begin(), ids.end()};
}

void Day::setRoom(std::optional<int64_t> bytes) {
    const fs::path room = run_ / "disk-room";
    if (!bytes) {
        fs::remove(room);
        return;
    }
    const fs::path next = run_ / "disk-room.new";
    std::ofstream(next) << *bytes << "\n";
    fs::rename(next, room);
}

void Day::apply(const DayEvent& e) {
    const auto n = [](int64_t v) { return std::to_string(v); };
    const int64_t seconds = std::max<int64_t>(1, (e.durationMs + 999) / 1000);
    const int64_t now = static_cast<int64_t>(secondsSince(start_) * 1000);
    bool applied = true;
    switch (e.kind) {
    case DayEventKind::ItemBurst:
        admin("items?desde=" + n(e.first) + "&cantidad=" + n(e.second));
        break;
    case DayEventKind::PriceList:
        admin("tarifa?lista=" + n(e.first) + "&porcentaje=" + n(e.second));
        break;
    case DayEventKind::ItemChange:
        admin("item?id=" + n(e.first) + "&stock=" + n(e.first % 97) +
              "&lista=1&precio=" + n(100 + e.first % 900));
        break;
    case DayEventKind::NewItems:
        admin("nuevos?cantidad=" + n(e.first));
        break;
    case DayEventKind::DeleteItem:
        admin("borrar?id=" + n(e.first));
        break;
    case DayEventKind::QuotationElsewhere:
    case DayEventKind::InvoiceElsewhere: {
        const auto ids = savedHere();
        if (ids.empty()) {
            applied = false;
            break;
        }
        const int32_t id = ids[static_cast<size_t>(e.first) % ids.size()];
        admin((e.kind == DayEventKind::QuotationElsewhere ? "cotizacion?id=" : "facturar?id=") +
              n(id));
        applied = lastStatus_ == 200;
        if (applied)
            record_.changedElsewhere.push_back(id);
        break;
    }
    case DayEventKind::LinkDown:
        fault("*", "&modo=refuse&antes=1&durante=" + n(seconds));
        fault("imagenBMP", "&modo=refuse&antes=1&durante=" + n(seconds));
        break;
    case DayEventKind::LostAnswer:
        fault(e.action, std::string(e.first == 0 ? "&modo=lost" : "&modo=refuse") +
                            "&veces=" + n(e.second) + "&durante=" + n(seconds));
        break;
    case DayEventKind::Trickle:
        fault(e.action, "&modo=trickle&durante=" + n(seconds));
        break;
    case DayEventKind::Busy:
        fault("*", "&modo=busy&s=" + n(e.second) + "&durante=" + n(seconds));
        break;
    case DayEventKind::RequestLimit:
        admin("limit?n=" + n(e.second));
        endings_.emplace(now + e.durationMs, "limit?n=0");
        break;
    case DayEventKind::DiskFull:
        setRoom(e.second);
        endings_.emplace(now + e.durationMs, "room");
        break;
    case DayEventKind::Kill:
        counter_.kill();
        ++record_.kills;
        checkWhileDown(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(e.durationMs));
        startCounter();
        break;
    }
    if (applied)
        ++done_[kindName(e.kind)];
}

// While the counter is down its store is still: what it acknowledged must be in it.
void Day::checkWhileDown(const DayEvent& e) {
    const auto service = dump();
    const auto counter = readCounterState((ws_ / "quiltra-data").string(), false);
    if (!service || !counter)
        return;
    for (Verdict v : {checkAcknowledgedStored(*service, *counter), checkIntegrity(*counter)}) {
        if (v.ok)
            continue;
        v.checker += " (kill at " + std::to_string(e.atMs) + " ms)";
        duringDay_.push_back(std::move(v));
    }
}

// Nothing waits at the service, in the inbox, and the person is idle.
bool Day::quiet() {
    const auto service = dump();
    const auto inboxRows = readInboxRows((ws_ / "quiltra-data").string());
    return service && inboxRows && service->pending.empty() && *inboxRows == 0;
}

int Day::run() {
    fs::create_directories(run_);
    fs::create_directories(ws_ / "quiltra-data");
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    std::ofstream(ws_ / "quiltra-data" / "ajustes.conf")
        << "serviceBaseUrl=" << service_.demoUrl << "\n";
    const std::vector<DayEvent> plan = planDay(o_.seed, o_.shape);
    std::printf("counter day, seed %llu: %.1f minutes, %d items, %zu events planned, in %s\n",
                static_cast<unsigned long long>(o_.seed),
                static_cast<double>(o_.shape.lengthMs) / 60000.0, o_.shape.items, plan.size(),
                dir_.c_str());
    std::fflush(stdout);

    start_ = Clock::now();
    startCounter();
    const int64_t hourMs = o_.shape.lengthMs / 8; // the day is an eight-hour shift
    int64_t nextHour = hourMs;
    size_t step = 0;
    const auto elapsedMs = [&] { return static_cast<int64_t>(secondsSince(start_) * 1000); };
    while (step < plan.size() || !endings_.empty() || elapsedMs() < o_.shape.lengthMs) {
        const int64_t now = elapsedMs();
        while (!endings_.empty() && endings_.begin()->first <= now) {
            const std::string what = endings_.begin()->second;
            endings_.erase(endings_.begin());
            if (what == "room")
                setRoom(std::nullopt);
            else
                admin(what);
        }
        // A life just started has not loaded what it holds yet: the hour's figure waits for one
        // that has (after a hundred kills, many ticks would find one starting).
        if (now >= nextHour && secondsSince(lifeStarted_) >= settledLifeSeconds) {
            record_.rssKbByHour.push_back(counter_.residentKb());
            nextHour += hourMs;
        }
        if (step < plan.size() && plan[step].atMs <= now) {
            apply(plan[step++]);
            continue;
        }
        if (!counter_.running()) {
            std::printf("the counter ended by itself (%s) at %.1f s; started again\n",
                        counter_.ending().c_str(), static_cast<double>(now) / 1000.0);
            duringDay_.push_back(Verdict{"the counter runs until killed"});
            duringDay_.back().fail("life " + std::to_string(lives_) +
                                   " ended: " + counter_.ending() + " (see run/counter-" +
                                   std::to_string(lives_) + ".out)");
            startCounter();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // The day ends: faults lifted (each action's own: lifting "*" leaves them), the person
    // finishes, both sides settle.
    for (const std::string& action : faulted_)
        admin("fault?accion=" + action + "&modo=none");
    admin("limit?n=0");
    setRoom(std::nullopt);
    std::ofstream(run_ / "quiet") << "\n";
    const double dayTook = secondsSince(start_);
    const auto settleStart = Clock::now();
    int quietFor = 0;
    while (secondsSince(settleStart) < o_.quietSeconds && quietFor < 3) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Journal journal = readJournal((run_ / "journal.jsonl").string());
        // The person numbers lives by the starts journaled: a life killed before its first
        // line is not counted there, so the last life is the journal's own.
        int lastLife = 0;
        for (const JournalEntry& e : journal.entries)
            lastLife = std::max(lastLife, e.life);
        const bool idle = std::any_of(
            journal.entries.rbegin(), journal.entries.rend(),
            [&](const JournalEntry& e) { return e.kind == "idle" && e.life == lastLife; });
        quietFor = idle && quiet() ? quietFor + 1 : 0;
    }
    const bool settled = quietFor >= 3;
    const bool ended = counter_.stop(30);
    const double took = secondsSince(start_);

    const Journal journal = readJournal((run_ / "journal.jsonl").string());
    const auto service = dump();
    const auto counter = readCounterState((ws_ / "quiltra-data").string(), true);
    std::vector<Verdict> verdicts = duringDay_;
    {
        Verdict v{"the day settles and the program ends cleanly"};
        if (!settled)
            v.fail("not quiet " + std::to_string(o_.quietSeconds) + " s after the day ended");
        if (!ended)
            v.fail("the last run ended with " + counter_.ending());
        verdicts.push_back(v);
    }
    if (!service || !counter) {
        Verdict v{"both sides readable"};
        v.fail(!service ? "the demo's dump could not be read" : "the store could not be opened");
        verdicts.push_back(v);
    } else {
        for (Verdict& v : checkDay(*service, *counter, journal, record_))
            verdicts.push_back(std::move(v));
    }

    // The report.
    std::map<std::string, int> person;
    for (const JournalEntry& e : journal.entries)
        ++person[e.kind == "attempt" ? "attempt " + e.action : e.kind];
    std::printf("\nseed %llu: %.1f simulated hours in %.1f minutes (day %.1f, settling %.1f); "
                "%d lives\n",
                static_cast<unsigned long long>(o_.seed), 8.0, took / 60.0, dayTook / 60.0,
                (took - dayTook) / 60.0, lives_);
    std::printf("the merchant, the other counters and the faults:\n");
    for (const auto& [kind, count] : done_)
        std::printf("  %-28s %d\n", kind.c_str(), count);
    std::printf("the person at the counter:\n");
    for (const auto& [kind, count] : person)
        std::printf("  %-28s %d\n", kind.c_str(), count);
    if (journal.unreadable)
        std::printf("  %-28s %d\n", "journal lines cut", journal.unreadable);
    for (const JournalEntry& e : journal.entries)
        if (e.kind == "confused")
            std::printf("  confused (life %d): %s\n", e.life, e.text.c_str());
    std::printf("resident memory each hour (MiB):");
    for (const int64_t kb : record_.rssKbByHour)
        std::printf(" %lld", static_cast<long long>(kb / 1024));
    std::printf("\nchecks:\n");
    bool allOk = true;
    for (const Verdict& v : verdicts) {
        allOk = allOk && v.ok;
        std::printf("  %-4s %s\n", v.ok ? "ok" : "FAIL", v.checker.c_str());
        for (const std::string& line : v.evidence)
            std::printf("         %s\n", line.c_str());
        if (v.findings > static_cast<int64_t>(v.evidence.size()))
            std::printf("         ... %lld findings in all\n", static_cast<long long>(v.findings));
    }
    if (!allOk)
        std::printf("\nFAILED: replay with --seed %llu%s; the day's folder is %s (journal: "
                    "run/journal.jsonl, the counter's output: run/counter-N.out, its data: "
                    "ws/quiltra-data)\n",
                    static_cast<unsigned long long>(o_.seed), o_.shortDay ? " --short" : "",
                    dir_.c_str());
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    fs::path dir;
    if (!o.keep.empty()) {
        dir = fs::absolute(o.keep);
        fs::create_directories(dir);
    } else {
        std::string pattern = (fs::temp_directory_path() / "counter-day-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    fs::create_directories(dir / "service");
    const auto service = startDemoService(
        dir / "service",
        DemoSizes{o.shape.items, o.shape.priceLists, 500, 200, static_cast<uint32_t>(o.seed)},
        Day::token);
    if (!service)
        return 2;
    setLink(*service, o.latencyMs, 0);
    Day day(o, *service, dir);
    const int result = day.run();
    service->kill();
    if (result == 0 && o.keep.empty())
        fs::remove_all(dir);
    return result;
}
