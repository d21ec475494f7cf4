/*
 * Compares what the service and the counter hold, rule by rule, and gathers the breaches of each
 * rule as text in a Verdict. checkDay() runs the whole set over the same two snapshots, with the
 * journal telling what the person did and the record telling what others changed. The item lists
 * of both sides must be in ascending id order, because one check merges them and another searches
 * them by halves. Quotation lines are compared after normalLines(), so their order and splitting
 * do not count. The checks only read their arguments and do not depend on one another.
 */
#include "counter_day/day_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <unordered_map>

namespace {

std::string describe(const DayQuotation& q) {
    return "#" + std::to_string(q.id) + " \"" + q.titulo + "\" " + linesText(q.lines) +
           (q.idfactura ? " factura " + std::to_string(q.idfactura) : "");
}

// The tolerance is a millionth of the first price, but never below 0.000001, so that prices near
// zero still have some room. At 250000 a difference of 0.25 passes; at 0.5 the limit is 0.000001.
bool samePrice(double a, double b) {
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
}

std::string itemText(const DayItem& item) {
    std::string text = "item " + std::to_string(item.id) + " \"" + item.titulo + "\" stock " +
                       std::to_string(item.stock) + " precios";
    for (const auto& [list, price] : item.prices) {
        char figure[48];
        std::snprintf(figure, sizeof figure, " %d:%.4f", list, price);
        text += figure;
    }
    return text;
}

bool sameItem(const DayItem& a, const DayItem& b) {
    if (a.titulo != b.titulo || a.stock != b.stock || a.prices.size() != b.prices.size())
        return false;
    // The sizes are already equal, so finding each of a's lists in b also proves that b has no
    // list of its own.
    for (const auto& [list, price] : a.prices) {
        const auto other = b.prices.find(list);
        if (other == b.prices.end() || !samePrice(price, other->second))
            return false;
    }
    return true;
}

// Needs the items in ascending id order. The result points into the vector, so it holds only while
// that stays unchanged; null when the id is absent.
const DayItem* findItem(const std::vector<DayItem>& items, int32_t id) {
    const auto at = std::lower_bound(items.begin(), items.end(), id,
                                     [](const DayItem& i, int32_t v) { return i.id < v; });
    return at != items.end() && at->id == id ? &*at : nullptr;
}

// "YYYY-MM-DD HH:MM:SS" at this place, as seconds; -1 when there is none.
int64_t stampAt(const std::string& line, size_t at) {
    if (line.size() < at + 19)
        return -1;
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    // The whole shape is checked before the conversions below, since stoi throws on text without
    // digits.
    for (size_t i = 0; i < 19; ++i) {
        const char c = line[at + i];
        if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i])
            return -1;
    }
    std::tm when{};
    // tm counts years from 1900 and months from 0: "2024-03" becomes 124 and 2.
    when.tm_year = std::stoi(line.substr(at, 4)) - 1900;
    when.tm_mon = std::stoi(line.substr(at + 5, 2)) - 1;
    when.tm_mday = std::stoi(line.substr(at + 8, 2));
    when.tm_hour = std::stoi(line.substr(at + 11, 2));
    when.tm_min = std::stoi(line.substr(at + 14, 2));
    when.tm_sec = std::stoi(line.substr(at + 17, 2));
    when.tm_isdst = -1; // the program stamps local time
    return static_cast<int64_t>(std::mktime(&when));
}

} // namespace

// Gives one line an item, in ascending item order, with quantities added up and zero sums dropped.
// For example 7x2, 3x1, 7x-2 becomes 3x1. Two quotations that mean the same thus compare equal
// with ==.
QuotationLines normalLines(QuotationLines lines) {
    std::map<int32_t, int32_t> byItem;
    for (const auto& [item, quantity] : lines)
        byItem[item] += quantity;
    QuotationLines out;
    for (const auto& [item, quantity] : byItem)
        if (quantity != 0)
            out.emplace_back(item, quantity);
    return out;
}

std::string linesText(const QuotationLines& lines) {
    std::string text = "[";
    for (const auto& [item, quantity] : lines)
        text +=
            (text.size() > 1 ? " " : "") + std::to_string(item) + "x" + std::to_string(quantity);
    return text + "]";
}

// Matches sales by title, because the id is no steady key: a sale has a local id, or 0, until the
// service gives it one. The journal yields what must exist, both sides yield the copies held under
// each title, and each sale is then tested for its invoice, its presence, its duplicates and its
// lines.
Verdict checkSales(const ServiceDump& service, const CounterState& counter, const Journal& journal,
                   const DayRecord& record) {
    Verdict v{"sales kept, each once"};
    const std::set<int32_t> elsewhere(record.changedElsewhere.begin(),
                                      record.changedElsewhere.end());
    // By title: what was last confirmed, and what was tried after it.
    struct Sale {
        // These pointers lead into the journal's entries, which must outlive the map and stay in
        // place.
        const JournalEntry* saved = nullptr;
        std::vector<QuotationLines> acceptable;
        std::vector<const JournalEntry*> invoiced;
    };
    std::map<std::string, Sale> sales;
    for (const JournalEntry& e : journal.entries) {
        if (e.titulo.empty())
            continue;
        if (e.kind == "saved") {
            Sale& sale = sales[e.titulo];
            sale.saved = &e;
            // A confirmed save starts the list anew, so older states no longer pass. Attempts
            // after it are added, since a kill may fall before their confirmation: after saved 7x2
            // and attempt 7x3 either may be held, but once 7x3 is saved, 7x2 is a lost change.
            sale.acceptable = {normalLines(e.lines)};
        } else if (e.kind == "attempt" && sales.count(e.titulo)) {
            sales[e.titulo].acceptable.push_back(normalLines(e.lines));
        } else if (e.kind == "invoiced") {
            sales[e.titulo].invoiced.push_back(&e);
        }
    }
    std::unordered_map<std::string, std::vector<const DayQuotation*>> held;
    for (const DayQuotation& q : service.quotations)
        if (!q.titulo.empty())
            held[q.titulo].push_back(&q);
    // Only the unsent ones, with negative ids, are taken from the counter. Its copies of
    // quotations the service already holds would make one sale look like two.
    for (const DayQuotation& q : counter.quotations)
        if (q.id < 0 && !q.titulo.empty())
            held[q.titulo].push_back(&q);

    for (const auto& [titulo, sale] : sales) {
        const auto found = held.find(titulo);
        const std::vector<const DayQuotation*> none;
        const auto& copies = found == held.end() ? none : found->second;
        for (const JournalEntry* invoice : sale.invoiced) {
            // A new sale is journaled before its first save gave it the service's id (0, or a
            // local one): its invoice is found by its title.
            const bool issued = std::any_of(
                service.invoices.begin(), service.invoices.end(), [&](const DayInvoice& i) {
                    if (invoice->quotation > 0 && i.quotation == invoice->quotation)
                        return true;
                    return std::any_of(copies.begin(), copies.end(),
                                       [&](const DayQuotation* q) { return q->id == i.quotation; });
                });
            if (!issued)
                v.fail("\"" + titulo + "\": its invoice PDF opened (life " +
                       std::to_string(invoice->life) + ", quotation " +
                       std::to_string(invoice->quotation) + ") but the service issued none");
        }
        // A title known only from its invoice has no confirmed lines to compare.
        if (!sale.saved)
            continue;
        if (copies.empty()) {
            v.fail("\"" + titulo + "\" saved (life " + std::to_string(sale.saved->life) + ", " +
                   linesText(normalLines(sale.saved->lines)) +
                   ") is neither at the service nor unsent here");
            continue;
        }
        // Two copies with the same lines: one sale sent twice.
        for (size_t i = 0; i < copies.size(); ++i)
            for (size_t j = i + 1; j < copies.size(); ++j)
                if (normalLines(copies[i]->lines) == normalLines(copies[j]->lines))
                    v.fail("\"" + titulo + "\" held twice: " + describe(*copies[i]) + " and " +
                           describe(*copies[j]));
        // Another counter's change makes the journal's lines outdated, so only the comparison of
        // lines is skipped; the invoice, presence and duplicate tests have run by now.
        const bool changedThere = std::any_of(copies.begin(), copies.end(),
                                              [&](auto* q) { return elsewhere.count(q->id) != 0; });
        if (changedThere)
            continue;
        const bool kept = std::any_of(copies.begin(), copies.end(), [&](auto* q) {
            const QuotationLines lines = normalLines(q->lines);
            return std::find(sale.acceptable.begin(), sale.acceptable.end(), lines) !=
                   sale.acceptable.end();
        });
        if (!kept) {
            std::string held_;
            for (const DayQuotation* q : copies)
                held_ += " " + describe(*q);
            // The list's front is the last confirmed save, since attempts are only added behind
            // it.
            v.fail("\"" + titulo + "\" last saved as " + linesText(sale.acceptable.front()) +
                   " (life " + std::to_string(sale.saved->life) + "), held as" + held_);
        }
    }
    return v;
}

Verdict checkInvoices(const ServiceDump& service, const CounterState& counter) {
    Verdict v{"one invoice a quotation, none changed after it"};
    std::map<int32_t, std::vector<const DayInvoice*>> byQuotation;
    for (const DayInvoice& i : service.invoices)
        byQuotation[i.quotation].push_back(&i);
    for (const auto& [quotation, invoices] : byQuotation)
        if (invoices.size() > 1) {
            std::string list;
            for (const DayInvoice* i : invoices)
                list += " " + std::to_string(i->id) + " (" + i->snfactura + ")";
            v.fail("quotation " + std::to_string(quotation) + " has " +
                   std::to_string(invoices.size()) + " invoices:" + list);
        }
    // Local ids are left out, as the service has no quotation to compare them with.
    std::unordered_map<int32_t, const DayQuotation*> here;
    for (const DayQuotation& q : counter.quotations)
        if (q.id > 0)
            here[q.id] = &q;
    for (const DayQuotation& q : service.quotations) {
        if (q.changedAfterInvoice)
            v.fail("quotation " + describe(q) + " changed after its invoice");
        const auto copy = here.find(q.id);
        // A quotation that the counter does not hold is no failure here; only copies that exist
        // must agree.
        if (copy == here.end())
            continue;
        // The invoice number must agree even for an incomplete copy, while its lines are compared
        // only when it is complete.
        if (copy->second->idfactura != q.idfactura ||
            (!copy->second->incomplete && normalLines(copy->second->lines) != normalLines(q.lines)))
            v.fail("the counter shows " + describe(*copy->second) + ", the service holds " +
                   describe(q));
    }
    return v;
}

Verdict checkCatalogue(const ServiceDump& service, const CounterState& counter) {
    Verdict v{"catalogue and price lists equal the service's"};
    if (service.priceLists != counter.priceLists)
        v.fail("price lists: service " + std::to_string(service.priceLists.size()) + ", counter " +
               std::to_string(counter.priceLists.size()));
    // Walks both lists at once, and the smaller id moves on alone. With 1, 2, 4 at the service and
    // 2, 3, 4 here, 1 is missing here, 3 is gone at the service, and 2 and 4 are compared. Out of
    // order, the same items would be reported as missing and as gone.
    size_t a = 0, b = 0;
    const auto& s = service.items;
    const auto& c = counter.items;
    while (a < s.size() || b < c.size()) {
        // The end of a list is tested before its element is read; when one list runs out, the rest
        // of the other is reported item by item.
        if (b == c.size() || (a < s.size() && s[a].id < c[b].id)) {
            v.fail("missing here: " + itemText(s[a++]));
        } else if (a == s.size() || c[b].id < s[a].id) {
            v.fail("gone at the service, still here: " + itemText(c[b++]));
        } else {
            if (!sameItem(s[a], c[b]))
                v.fail("service " + itemText(s[a]) + " / counter " + itemText(c[b]));
            ++a;
            ++b;
        }
    }
    return v;
}

Verdict checkInboxDrained(const ServiceDump& service, const CounterState& counter) {
    Verdict v{"notifications acknowledged, inbox drained"};
    for (const DayNotification& n : service.pending)
        v.fail("still at the service: " + n.name + " " + std::to_string(n.datalong) + " (id " +
               std::to_string(n.id) + ")");
    if (counter.inboxRows != 0)
        v.fail(std::to_string(counter.inboxRows) + " rows still in the inbox");
    return v;
}

// Takes each acknowledged item notification as a promise that the counter's store already reflects
// it. It needs no journal and no settled day, so it also serves for the store of a counter just
// killed.
Verdict checkAcknowledgedStored(const ServiceDump& service, const CounterState& counter) {
    Verdict v{"no change acknowledged before it was stored"};
    for (const DayNotification& n : service.acknowledged) {
        if (n.name != "updateItem" && n.name != "delItem")
            continue;
        const auto id = static_cast<int32_t>(n.datalong);
        const DayItem* there = findItem(service.items, id);
        const DayItem* here = findItem(counter.items, id);
        // Changed after it was announced (even before its acknowledgement: the answer stored
        // may be older): the later change's notification answers for it.
        if (there && there->change > n.seq)
            continue;
        // With change 9 and notification 9 the item is compared; with change 12 it was passed over
        // above. An item gone at the service but still here fails only for a delItem, because an
        // acknowledged updateItem promises nothing about a later deletion.
        if (there && !here)
            v.fail(n.name + " " + std::to_string(id) + " acknowledged (ack " +
                   std::to_string(n.ackSeq) + ") but the item is not here: service " +
                   itemText(*there));
        else if (there && !sameItem(*there, *here))
            v.fail(n.name + " " + std::to_string(id) + " acknowledged (ack " +
                   std::to_string(n.ackSeq) + ", change " + std::to_string(there->change) +
                   "): service " + itemText(*there) + " / counter " + itemText(*here));
        else if (!there && here && n.name == "delItem")
            v.fail("delItem " + std::to_string(id) +
                   " acknowledged but still here: " + itemText(*here));
    }
    return v;
}

Verdict checkIntegrity(const CounterState& counter) {
    Verdict v{"integrity_check of both databases"};
    // SQLite's integrity_check answers "ok" when it finds nothing wrong; any other text becomes
    // the evidence.
    if (counter.mainIntegrity != "ok")
        v.fail("db.db: " + counter.mainIntegrity);
    if (counter.inboxIntegrity != "ok")
        v.fail("dbn.db: " + counter.inboxIntegrity);
    return v;
}

Verdict checkLog(const CounterState& counter, const std::vector<int64_t>& startsMs) {
    Verdict v{"the log holds the day in order"};
    // Entries are stamped ("YYYY-MM-DD HH:MM:SS: "), and some of the program's texts have no
    // line end, so an entry may follow another on its line. The start-up's lines are unstamped;
    // its first one marks each start, and with it what a kill took.
    static const std::string startMark = "Procesando...";
    int64_t last = -1;
    int64_t first = -1;
    int starts = 0;
    for (size_t i = 0; i < counter.logLines.size(); ++i) {
        const std::string& line = counter.logLines[i];
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        for (size_t at = line.find(startMark); at != std::string::npos;
             at = line.find(startMark, at + 1)) {
            ++starts;
            if (at != 0)
                v.fail(where + "a start runs into the line before it: \"" + line.substr(0, 160) +
                       "\"");
        }
        // "20" only finds candidates, the years 2000 to 2099, and stampAt() decides. In
        // "2024-05-20 10:00:00: " the one at the day is tried too and fails the shape.
        for (size_t at = line.find("20"); at != std::string::npos; at = line.find("20", at + 1)) {
            const int64_t stamp = stampAt(line, at);
            // The order matters: a valid stamp proves that the line reaches at + 19, without which
            // compare could throw.
            if (stamp < 0 || line.compare(at + 19, 2, ": ") != 0)
                continue;
            // Two seconds back are tolerated: after 100, a stamp of 98 passes and 97 fails.
            if (last >= 0 && stamp + 2 < last)
                v.fail(where + "stamped " + std::to_string(last - stamp) +
                       " s before the entry above it");
            // Keeps the highest stamp, so that a row of small steps back cannot add up unnoticed.
            last = std::max(last, stamp);
            if (first < 0)
                first = stamp;
        }
    }
    // The oldest files go past the log's bounds: only the starts after its first entry count.
    const auto covered = std::count_if(startsMs.begin(), startsMs.end(), [&](int64_t ms) {
        // The journal has milliseconds and the log whole seconds. With a first entry at 1000, a
        // start at 1001500 ms is left out and one at 1002000 ms counts; the margin spares a start
        // whose mark may have stood just above that entry. Without any stamp no start is demanded.
        return first >= 0 && ms / 1000 >= first + 2;
    });
    // More marks than starts are fine: a life killed before it was ready may have left its mark,
    // though startsOf() does not list it.
    if (starts < covered)
        v.fail(std::to_string(covered) + " starts since the log's first entry, " +
               std::to_string(starts) + " marked in it");
    return v;
}

// Lists the start times of the lives that also became ready; one killed earlier may not have
// reached the log. The ready lives are gathered in a pass of their own, so the order of the two
// entries does not matter.
std::vector<int64_t> startsOf(const Journal& journal) {
    std::set<int> ready;
    for (const JournalEntry& e : journal.entries)
        if (e.kind == "ready")
            ready.insert(e.life);
    std::vector<int64_t> starts;
    for (const JournalEntry& e : journal.entries)
        if (e.kind == "start" && ready.count(e.life) != 0)
            starts.push_back(e.t);
    return starts;
}

Verdict checkResponsiveness(const Journal& journal, const DayRecord& record) {
    Verdict v{"window responsive, memory flat"};
    // The meter keeps a life's worst: each life once, with its last figures.
    std::map<int, const JournalEntry*> worst;
    // A later entry replaces the earlier one of the same life, which leaves its last figures.
    for (const JournalEntry& e : journal.entries)
        if (e.kind == "stats" && e.maxStallMs > 100.0)
            worst[e.life] = &e;
    for (const auto& [life, e] : worst)
        v.fail("life " + std::to_string(life) + ": the window did not answer for " +
               std::to_string(static_cast<int64_t>(e->maxStallMs)) + " ms at worst (" +
               std::to_string(e->stalls) + " stalls past 100 ms), the last by " +
               std::to_string(e->t));
    if (!record.rssKbByHour.empty()) {
        // The first hour is the measure, and a later one may exceed it by a quarter plus 40 MiB.
        // The figures are in KiB: from 204800 (200 MiB) the limit is 204800 + 51200 + 40960 =
        // 296960, or 290 MiB. A single figure has nothing to be compared with.
        const int64_t first = record.rssKbByHour.front();
        for (size_t h = 1; h < record.rssKbByHour.size(); ++h)
            if (record.rssKbByHour[h] > first + first / 4 + 40 * 1024)
                v.fail("hour " + std::to_string(h + 1) + ": " +
                       std::to_string(record.rssKbByHour[h] / 1024) + " MiB resident, first hour " +
                       std::to_string(first / 1024) + " MiB");
    }
    return v;
}

std::vector<Verdict> checkDay(const ServiceDump& service, const CounterState& counter,
                              const Journal& journal, const DayRecord& record) {
    // The verdicts keep this order, and the day's report prints them in it.
    return {checkSales(service, counter, journal, record),
            checkInvoices(service, counter),
            checkCatalogue(service, counter),
            checkInboxDrained(service, counter),
            checkAcknowledgedStored(service, counter),
            checkIntegrity(counter),
            checkLog(counter, startsOf(journal)),
            checkResponsiveness(journal, record)};
}
