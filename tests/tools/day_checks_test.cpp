// The day's checks must see each fault they are there for, and nothing in a sound day.
#include "counter_day/day_checks.h"
#include "counter_day/day_plan.h"
#include "counter_day/day_reading.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <set>

namespace {

// Prices are keyed by price list id, the same ids 1 and 2 that Day gives both sides, with list 2 a
// tenth dearer than list 1: item(2, 20) costs 20 in list 1 and about 22 in list 2. The change
// defaults to 0, earlier than every notification the cases use.
DayItem item(int32_t id, double price, int64_t change = 0) {
    DayItem i;
    i.id = id;
    i.titulo = "Item " + std::to_string(id);
    i.stock = 3;
    i.prices = {{1, price}, {2, price * 1.1}};
    i.change = change;
    return i;
}

// An idfactura of 0 stands for a quotation without an invoice, which is how both sides of a sound
// day hold theirs.
DayQuotation quotation(int32_t id, const std::string& titulo, QuotationLines lines,
                       int32_t idfactura = 0) {
    DayQuotation q;
    q.id = id;
    q.titulo = titulo;
    q.lines = std::move(lines);
    q.idfactura = idfactura;
    return q;
}

// An id of 0 is an entry journaled before the quotation had one, so only its titulo ties it to a
// sale. The life is fixed at 1 to match the one life in Day's record; cases about later starts
// overwrite it and set the time themselves.
JournalEntry entry(const std::string& kind, const std::string& titulo, QuotationLines lines,
                   int32_t id = 0) {
    JournalEntry e;
    e.kind = kind;
    e.titulo = titulo;
    e.lines = std::move(lines);
    e.quotation = id;
    e.life = 1;
    return e;
}

// When the fixture's log begins, in the local time the program stamps.
int64_t logStart() {
    // The fields of std::tm count years from 1900 and months from 0, so this is 2026-12-18
    // 10:00:00, the first stamp in Day's log. With tm_isdst at -1, mktime works out daylight
    // saving itself. The result is in seconds, and journal times are in milliseconds, hence the
    // callers' factor of 1000.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 18;
    when.tm_hour = 10;
    when.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&when));
}

// A sound day: one sale sent, one unsent, the catalogue alike, the log in order.
struct Day {
    ServiceDump service;
    CounterState counter;
    Journal journal;
    DayRecord record;
    Day() {
        service.items = {item(1, 10), item(2, 20)};
        service.priceLists = counter.priceLists = {1, 2};
        // The counter's items are a copy, so the catalogues start out identical and a case has to
        // alter one side only to make them differ.
        counter.items = service.items;
        service.quotations = {quotation(7, "V1-1-1", {{1, 2}, {2, 1}})};
        // The unsent sale has the negative id -3 and exists only at the counter; the sent one has
        // id 7 on both sides.
        counter.quotations = {quotation(7, "V1-1-1", {{1, 2}, {2, 1}}),
                              quotation(-3, "V1-1-2", {{2, 5}})};
        // The attempt has no id yet, and the saved entry lists the same lines in the opposite
        // order. A sound day must still pass, so the checks may not depend on line order.
        journal.entries = {entry("attempt", "V1-1-1", {{1, 2}, {2, 1}}),
                           entry("saved", "V1-1-1", {{2, 1}, {1, 2}}, 7),
                           entry("saved", "V1-1-2", {{2, 5}}, -3)};
        // The first line has no stamp and the last holds two entries run together without a line
        // break. Both belong to a sound log, so the log check has to accept them.
        counter.logLines = {"Procesando...", "2026-12-18 10:00:00: Inicio",
                            "2026-12-18 10:00:01: ERROR de conexi\xC3\xB3n2026-12-18 10:00:01: Ha "
                            "ocurrido un error."};
        record.lives = 1;
    }
};

// Names come back in the order checkDay gives its verdicts, and an empty list means that every
// check passed.
std::vector<std::string> failing(const Day& day) {
    std::vector<std::string> names;
    for (const Verdict& v : checkDay(day.service, day.counter, day.journal, day.record))
        if (!v.ok)
            names.push_back(v.checker);
    return names;
}

} // namespace

// The cases below rest on this one: if the untouched day failed a check, their verdicts would not
// be due to the injected fault alone.
TEST(DayChecks, ASoundDayPasses) {
    EXPECT_EQ(failing(Day{}), std::vector<std::string>{});
}

TEST(DayChecks, EachFaultIsSeenByItsCheck) {
    const std::string sales = "sales kept, each once";
    const std::string invoices = "one invoice a quotation, none changed after it";
    const std::string catalogue = "catalogue and price lists equal the service's";
    const std::string inbox = "notifications acknowledged, inbox drained";
    const std::string acknowledged = "no change acknowledged before it was stored";
    const std::string log = "the log holds the day in order";
    // Where one fault trips several checks, the names are joined with '|' in verdict order.
    struct Case {
        const char* name;
        std::function<void(Day&)> fault;
        std::string check; // empty: none fails
    };
    const Case cases[] = {
        {"a saved sale is nowhere", [](Day& d) { d.service.quotations.clear(); }, sales},
        {"an unsent sale is lost", [](Day& d) { d.counter.quotations.pop_back(); }, sales},
        {"a sale went twice",
         [](Day& d) {
             // The second copy has its own id, 8, and its lines in another order, so the duplicate
             // shows by its titulo and contents and not by its id.
             d.service.quotations.push_back(quotation(8, "V1-1-1", {{2, 1}, {1, 2}}));
         },
         sales},
        {"an unsent sale is also at the service",
         [](Day& d) {
             d.service.quotations.push_back(quotation(9, "V1-1-2", {{2, 5}}));
         },
         sales},
        {"the service holds older lines",
         [](Day& d) {
             // Both sides agree on the older lines, so comparing them finds nothing; only the
             // journal's last saved entry, with two lines, tells that something was lost.
             d.service.quotations[0].lines = d.counter.quotations[0].lines = {{1, 1}};
         },
         sales},
        {"lines tried after the last save are no loss",
         [](Day& d) {
             // No saved entry follows this attempt, so the sale may rightly hold either the saved
             // lines or the attempted ones.
             d.journal.entries.push_back(entry("attempt", "V1-1-1", {{1, 9}}, 7));
             d.service.quotations[0].lines = d.counter.quotations[0].lines = {{1, 9}};
         },
         ""},
        {"a quotation changed at another counter holds other lines",
         [](Day& d) {
             d.record.changedElsewhere = {7};
             d.service.quotations[0].lines = d.counter.quotations[0].lines = {{1, 2}, {2, 2}};
         },
         ""},
        {"an invoice whose PDF opened was never issued",
         [](Day& d) { d.journal.entries.push_back(entry("invoiced", "V1-1-1", {}, 7)); }, sales},
        {"a new sale's invoice, journaled before its first save gave it an id",
         [](Day& d) {
             // With id 0 the entry can be matched to quotation 7 only through the titulo V1-1-1.
             d.journal.entries.push_back(entry("invoiced", "V1-1-1", {}, 0));
             d.service.invoices = {{1, 7, "0001-1"}};
             d.service.quotations[0].idfactura = d.counter.quotations[0].idfactura = 1;
         },
         ""},
        {"a new sale's invoice never issued",
         [](Day& d) { d.journal.entries.push_back(entry("invoiced", "V1-1-1", {}, 0)); }, sales},
        {"two invoices for one quotation",
         [](Day& d) {
             // Both sides carry idfactura 1, which leaves the second invoice as the only fault.
             d.service.invoices = {{1, 7, "0001-1"}, {2, 7, "0001-2"}};
             d.service.quotations[0].idfactura = d.counter.quotations[0].idfactura = 1;
         },
         invoices},
        {"changed after its invoice",
         [](Day& d) { d.service.quotations[0].changedAfterInvoice = true; }, invoices},
        {"the counter does not know of the invoice",
         [](Day& d) {
             d.service.invoices = {{1, 7, "0001-1"}};
             d.service.quotations[0].idfactura = 1;
         },
         invoices},
        {"a price differs", [](Day& d) { d.counter.items[1].prices[2] = 1; }, catalogue},
        {"an item is missing here", [](Day& d) { d.counter.items.pop_back(); }, catalogue},
        {"an item deleted there is still here",
         [](Day& d) { d.service.items.erase(d.service.items.begin()); }, catalogue},
        {"a notification still waits",
         [](Day& d) {
             d.service.pending.push_back({5, "updateItem", 1, 9, 0});
         },
         inbox},
        {"the inbox holds rows", [](Day& d) { d.counter.inboxRows = 2; }, inbox},
        {"acknowledged, unchanged since, not stored",
         [](Day& d) {
             // The notification is for item 2, raised at 9 and acknowledged at 12. The item last
             // changed at 8, before both, so the counter should already have price 25 but still
             // has 20. The catalogues differ as well, so two checks fail.
             d.service.acknowledged.push_back({5, "updateItem", 2, 9, 12});
             d.service.items[1].change = 8; // the change it announced
             d.service.items[1].prices[1] = 25;
         },
         "catalogue and price lists equal the service's|" + acknowledged},
        {"a start run into the line before it",
         [](Day& d) { d.counter.logLines.back() += "Procesando..."; }, log},
        {"starts left unmarked",
         [](Day& d) {
             // Each of these lives reached "ready", at 10:00:05 and 10:00:06, yet the log has no
             // line for either.
             for (int later : {5, 6}) {
                 JournalEntry start = entry("start", "", {});
                 start.t = (logStart() + later) * 1000;
                 start.life = later;
                 JournalEntry ready = start;
                 ready.kind = "ready";
                 d.journal.entries.insert(d.journal.entries.end(), {start, ready});
             }
         },
         log},
        {"an entry going back in time",
         [](Day& d) { d.counter.logLines.push_back("2026-12-18 09:59:00: Antes"); }, log},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh day for each case keeps one fault from leaking into the next.
        Day day;
        c.fault(day);
        std::string expected = c.check;
        std::string got;
        for (const std::string& name : failing(day))
            got += (got.empty() ? "" : "|") + name;
        // Comparing the whole joined text also fails a case when a check it did not name objects.
        EXPECT_EQ(got, expected);
    }
}

TEST(DayChecks, AChangeAcknowledgedAndChangedSinceIsNoFault) {
    Day day;
    day.service.acknowledged.push_back({5, "updateItem", 2, 9, 12});
    day.service.items[1].change = 14; // a later notification answers for it
    // The counter's price now differs from the service's, which would fail the catalogue check
    // too, so the test calls the one check directly instead of going through failing().
    day.counter.items[1].prices[1] = 1;
    EXPECT_TRUE(checkAcknowledgedStored(day.service, day.counter).ok);
}

// The item's answer was fetched, the merchant changed it again, then the first notification
// was acknowledged: the store holds the older state until the second one is handled.
TEST(DayChecks, AChangeBetweenTheAnswerAndItsAcknowledgementIsNoFault) {
    Day day;
    day.service.acknowledged.push_back({5, "updateItem", 2, 9, 12});
    day.service.items[1].change = 10;
    // In time order: first notification at 9, item changed at 10, second notification at 11, first
    // acknowledged at 12. The change came before that acknowledgement, so it is the pending second
    // notification that excuses the old price.
    day.service.pending.push_back({6, "updateItem", 2, 11, 0});
    day.counter.items[1].prices[1] = 1;
    EXPECT_TRUE(checkAcknowledgedStored(day.service, day.counter).ok);
    // Once the later one is acknowledged too, the store must hold the latest.
    day.service.pending.clear();
    day.service.acknowledged.push_back({6, "updateItem", 2, 11, 13});
    EXPECT_FALSE(checkAcknowledgedStored(day.service, day.counter).ok);
}

// Killed before its window's list was built, a life wrote nothing to the log: no gap to mark.
TEST(DayChecks, ALifeKilledEarlyInItsStartNeedsNoMark) {
    Day day;
    // The times are 10:00:05 and 10:00:06, as in the "starts left unmarked" case; what differs is
    // that no "ready" entry follows, so the log check must stay quiet.
    for (int life : {2, 3}) {
        JournalEntry start = entry("start", "", {});
        start.t = (logStart() + 3 + life) * 1000;
        start.life = life;
        day.journal.entries.push_back(start);
    }
    EXPECT_EQ(failing(day), std::vector<std::string>{});
}

TEST(DayChecks, TheJournalSurvivesALineCutByAKill) {
    const std::string path = ::testing::TempDir() + "/journal.jsonl";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        // The last line stops in the middle of a key, as a kill during a write would leave it. The
        // second has "x" where a number belongs.
        std::fputs("{\"kind\":\"start\",\"life\":1,\"t\":5}\n"
                   "{\"kind\":\"saved\",\"life\":1,\"titulo\":\"V\",\"quotation\":4,"
                   "\"lines\":[[3,2],[\"x\",1]]}\n"
                   "{\"kind\":\"saved\",\"tit",
                   f);
        std::fclose(f);
    }
    const Journal journal = readJournal(path);
    ASSERT_EQ(journal.entries.size(), 2u);
    // The cut line is counted and not kept, while the non-numeric "x" costs only its own value: it
    // reads as 0 and the rest of the entry survives.
    EXPECT_EQ(journal.unreadable, 1);
    EXPECT_EQ(journal.entries[1].quotation, 4);
    EXPECT_EQ(journal.entries[1].lines, (QuotationLines{{3, 2}, {0, 1}}));
}

TEST(DayPlan, EveryKindHappensTheKillsAreSpreadAndTheSeedDecides) {
    DayShape shape;
    for (const uint64_t seed : {1u, 2u, 99u}) {
        const auto plan = planDay(seed, shape);
        std::set<DayEventKind> kinds;
        int kills = 0;
        int64_t last = 0;
        for (const DayEvent& e : plan) {
            kinds.insert(e.kind);
            kills += e.kind == DayEventKind::Kill;
            // Since last starts at 0, this also rules out a negative time for the first event;
            // equal times are allowed.
            EXPECT_GE(e.atMs, last);
            EXPECT_LT(e.atMs, shape.lengthMs);
            last = e.atMs;
        }
        EXPECT_EQ(static_cast<int>(kinds.size()), dayEventKinds) << seed;
        EXPECT_EQ(kills, shape.kills);
        EXPECT_EQ(plan.size(), planDay(seed, shape).size());
    }
    const auto one = planDay(1, shape), two = planDay(2, shape);
    // The sizes are compared first because this form of std::equal reads as many events from two
    // as one has, and would run past the end of a shorter plan.
    EXPECT_FALSE(one.size() == two.size() &&
                 std::equal(one.begin(), one.end(), two.begin(),
                            [](auto& a, auto& b) { return a.atMs == b.atMs; }));
}
