#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What happens to the counter during one day, drawn from a seed: the merchant's and the other
// counters' changes, the faults, and the kills. The person at the counter draws their own.
enum class DayEventKind {
    ItemBurst,          // many items change at once
    PriceList,          // a whole price list goes up
    ItemChange,         // one item's price
    NewItems,           // items added
    DeleteItem,         // an item removed
    QuotationElsewhere, // another counter saves a quotation this one made
    InvoiceElsewhere,   // another counter invoices it
    LinkDown,           // nothing gets through
    LostAnswer,         // a save or an invoice takes effect, its answer never arrives
    Trickle,            // answers come two bytes a second
    Busy,               // 503 with Retry-After
    RequestLimit,       // 429 past a few requests at once
    DiskFull,           // the store's disk has no room
    Kill,               // SIGKILL, then started again
};
constexpr int dayEventKinds = static_cast<int>(DayEventKind::Kill) + 1;

const char* kindName(DayEventKind kind);
bool isFault(DayEventKind kind);

struct DayEvent {
    int64_t atMs = 0;
    DayEventKind kind = DayEventKind::ItemChange;
    int64_t first = 0;      // an item id, a list id, a count: by kind
    int64_t second = 0;     // a count, a percentage, a Retry-After, a limit: by kind
    int64_t durationMs = 0; // faults: how long they last; kills: how long the counter stays down
    std::string action;     // LostAnswer, Trickle: the service's action
};

struct DayShape {
    int64_t lengthMs = 120000;
    int items = 20000;
    int priceLists = 5;
    int kills = 3;
    double changesPerMinute = 6; // the merchant's and the other counters'
    double faultsPerMinute = 4;
    int64_t longestFaultMs = 20000;
};

// Sorted by time. Every kind happens at least once; kills are spread so that the counter is
// up at least a few seconds between two of them.
std::vector<DayEvent> planDay(uint64_t seed, const DayShape& shape);
