/*
 * Turns a seed and a DayShape into the list of events for one simulated day. planDay seeds a
 * single Draw and hands it to drawEvent for each event, so all numbers come from one random
 * stream, and the same seed and shape give the same plan with the same standard library. It adds
 * one event of each kind but Kill, then more by rate, then the kills, and sorts by time last.
 * Names and fault ranges go by the kind's numeric value, so the enum's order matters.
 */
#include "counter_day/day_plan.h"

#include <algorithm>
#include <random>

namespace {

// Indexed by the enum's value: a new kind needs its text at the same position. One text too many
// fails to compile, but one too few leaves a null pointer at the end.
const char* const names[dayEventKinds] = {"item burst",
                                          "price list",
                                          "item change",
                                          "new items",
                                          "deleted item",
                                          "quotation changed elsewhere",
                                          "invoiced elsewhere",
                                          "link down",
                                          "answer lost",
                                          "trickle",
                                          "busy",
                                          "request limit",
                                          "disk full",
                                          "kill"};

// Actions whose answers may be lost after they took effect, or trickle.
const char* const effectActions[] = {"sendNewCotizacion", "sendCotizacion", "facturar",
                                     "delnotifid"};
const char* const trickleActions[] = {"getItemId", "getnotif", "getall", "imagenBMP",
                                      "gettipocobroid"};

class Draw {
  public:
    explicit Draw(uint64_t seed) : random_(seed) {}
    int64_t between(int64_t low, int64_t high) {
        // Both ends are included. The distribution is undefined when low exceeds high, so high is
        // raised to low: between(20, 10), which a burst over 100 items asks for, gives 20.
        return std::uniform_int_distribution<int64_t>(low, std::max(low, high))(random_);
    }
    template <size_t N> const char* pick(const char* const (&from)[N]) {
        return from[between(0, N - 1)];
    }

  private:
    std::mt19937_64 random_;
};

// Fields a kind does not set keep their defaults. Each draw moves the shared stream on, so adding
// or reordering one here changes the later events of the plan for the same seed.
DayEvent drawEvent(Draw& draw, DayEventKind kind, int64_t at, const DayShape& shape) {
    DayEvent e;
    e.atMs = at;
    e.kind = kind;
    const int64_t longest = std::max<int64_t>(2000, shape.longestFaultMs);
    switch (kind) {
    case DayEventKind::ItemBurst:
        // The count comes first because the start depends on it: with 20000 items and a count of
        // 2000, the start is at most 18000.
        e.second = draw.between(20, std::min(2000, shape.items / 10));
        e.first = draw.between(1, std::max<int64_t>(1, shape.items - e.second));
        break;
    case DayEventKind::PriceList:
        e.first = draw.between(1, shape.priceLists);
        e.second = draw.between(1, 12);
        break;
    case DayEventKind::ItemChange:
    case DayEventKind::DeleteItem:
        e.first = draw.between(1, shape.items);
        break;
    case DayEventKind::NewItems:
        e.first = draw.between(1, 20);
        break;
    case DayEventKind::QuotationElsewhere:
    case DayEventKind::InvoiceElsewhere:
        e.first = draw.between(0, 1 << 30); // which of the quotations saved here so far
        break;
    case DayEventKind::LinkDown:
        e.durationMs = draw.between(2000, longest);
        break;
    case DayEventKind::LostAnswer:
        e.action = draw.pick(effectActions);
        e.first = draw.between(0, 1);  // hung up before any byte, or after the headers
        e.second = draw.between(1, 3); // how many answers
        e.durationMs = draw.between(5000, longest);
        break;
    case DayEventKind::Trickle:
        e.action = draw.pick(trickleActions);
        e.durationMs = draw.between(2000, longest / 2);
        break;
    case DayEventKind::Busy:
        e.second = draw.between(1, 8); // Retry-After
        e.durationMs = draw.between(2000, longest);
        break;
    case DayEventKind::RequestLimit:
        e.second = draw.between(1, 2);
        e.durationMs = draw.between(5000, longest * 2);
        break;
    case DayEventKind::DiskFull:
        e.second = draw.between(0, 64) * 1024; // room left
        e.durationMs = draw.between(2000, longest);
        break;
    case DayEventKind::Kill:
        e.durationMs = draw.between(200, 3000);
        break;
    }
    return e;
}

} // namespace

const char* kindName(DayEventKind kind) {
    return names[static_cast<int>(kind)];
}

// Relies on the faults closing the enum, from LinkDown on; Kill, the last kind, counts as one too.
bool isFault(DayEventKind kind) {
    return kind >= DayEventKind::LinkDown;
}

std::vector<DayEvent> planDay(uint64_t seed, const DayShape& shape) {
    // The odd multiplier, wrapping at 64 bits, keeps different seeds different.
    Draw draw(seed * 0x9E3779B97F4A7C15ull + 1);
    std::vector<DayEvent> plan;
    // The first stretch and the last are the counter's own: the first day's download, and
    // the person's last sales before the checks.
    const int64_t begin = std::min<int64_t>(15000, shape.lengthMs / 8);
    const int64_t end = shape.lengthMs - std::min<int64_t>(10000, shape.lengthMs / 10);
    const auto anyTime = [&] { return draw.between(begin, end); };

    // Every kind once, then as many more as the rates ask.
    for (int k = 0; k < dayEventKinds - 1; ++k)
        plan.push_back(drawEvent(draw, static_cast<DayEventKind>(k), anyTime(), shape));
    const double minutes = static_cast<double>(end - begin) / 60000.0;
    const auto more = [&](double perMinute, DayEventKind low, DayEventKind high) {
        // Truncated: the default day leaves 15000 to 110000 ms, 1.58 minutes, so 6 changes a
        // minute add 9 events and 4 faults add 6.
        const int64_t count = static_cast<int64_t>(perMinute * minutes);
        for (int64_t i = 0; i < count; ++i) {
            const auto kind = static_cast<DayEventKind>(
                draw.between(static_cast<int>(low), static_cast<int>(high)));
            plan.push_back(drawEvent(draw, kind, anyTime(), shape));
        }
    };
    more(shape.changesPerMinute, DayEventKind::ItemBurst, DayEventKind::InvoiceElsewhere);
    more(shape.faultsPerMinute, DayEventKind::LinkDown, DayEventKind::DiskFull);

    // Kills: one in each equal slice of the day, anywhere in it.
    if (shape.kills > 0) {
        // Three kills in 95000 ms make slices of 31666 ms with offsets from 7916 to 31665, so two
        // kills are at least 7917 ms apart. A kill lasts at most 3000 ms, which leaves over 4
        // seconds up.
        const int64_t slice = (end - begin) / shape.kills;
        for (int i = 0; i < shape.kills; ++i)
            plan.push_back(
                drawEvent(draw, DayEventKind::Kill,
                          begin + i * slice +
                              draw.between(slice / 4, std::max<int64_t>(slice / 4, slice - 1)),
                          shape));
    }
    // Stable, so events in the same millisecond keep the order they were added in.
    std::stable_sort(plan.begin(), plan.end(),
                     [](const DayEvent& a, const DayEvent& b) { return a.atMs < b.atMs; });
    return plan;
}
