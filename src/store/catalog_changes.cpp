#include "store/catalog_changes.h"

#include <algorithm>
#include <cstddef>

namespace {

// Takes the entries at `removed` out of `sorted` and merges `added` in; every range is in key
// order, and no added key is already there. In place: only what lies behind the first change
// moves, and nothing is allocated unless the vector outgrows its room. A copy of a catalogue
// of 100,000 items, made for every burst with a new or deleted item, held the window for
// 100 to 200 ms on a loaded machine.
template <typename T, typename Key>
void spliceSorted(std::vector<T>& sorted, const std::vector<size_t>& removed, std::vector<T> added,
                  Key key) {
    if (!removed.empty()) {
        auto gone = removed.begin();
        size_t kept = *gone;
        for (size_t i = *gone; i < sorted.size(); ++i) {
            if (gone != removed.end() && *gone == i) {
                ++gone;
                continue;
            }
            sorted[kept++] = std::move(sorted[i]);
        }
        sorted.erase(sorted.begin() + static_cast<std::ptrdiff_t>(kept), sorted.end());
    }
    if (added.empty())
        return;
    // From the back: each slot is written once, the larger of the two next entries.
    size_t present = sorted.size();
    size_t next = added.size();
    sorted.resize(present + added.size());
    for (size_t slot = sorted.size(); next > 0;) {
        if (present > 0 && key(added[next - 1]) < key(sorted[present - 1]))
            sorted[--slot] = std::move(sorted[--present]);
        else
            sorted[--slot] = std::move(added[--next]);
    }
}

void applyPrices(TipoDeCobro& list, const std::vector<ItemChange>& changes) {
    const auto itemOf = [](const Tarifa& tarifa) { return tarifa.iditem; };
    std::vector<size_t> removed;
    std::vector<Tarifa> added;
    for (const ItemChange& change : changes) {
        const auto price = std::find_if(change.prices.begin(), change.prices.end(),
                                        [&](const auto& entry) { return entry.first == list.id; });
        Tarifa* current = findTarifa(list, change.id);
        if (price != change.prices.end() && current)
            current->precio = price->second;
        else if (price != change.prices.end())
            added.push_back(Tarifa{change.id, price->second});
        else if (current)
            removed.push_back(static_cast<size_t>(current - list.tarifas.data()));
    }
    if (!removed.empty() || !added.empty())
        spliceSorted(list.tarifas, removed, std::move(added), itemOf);
}

} // namespace

AppliedChanges applyItemChanges(ItemCatalog& catalog, std::vector<TipoDeCobro>& lists,
                                std::vector<ItemChange> changes) {
    AppliedChanges outcome;
    if (!catalog.sortedById)
        return outcome;
    // The last reading of an item is its current state.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ItemChange& a, const ItemChange& b) { return a.id < b.id; });
    std::vector<ItemChange> latest;
    for (ItemChange& change : changes) {
        if (!latest.empty() && latest.back().id == change.id)
            latest.back() = std::move(change);
        else
            latest.push_back(std::move(change));
    }

    auto& items = catalog.items;
    std::vector<size_t> removed;
    std::vector<Item> added;
    for (const ItemChange& change : latest) {
        outcome.ids.push_back(change.id);
        const auto at = std::lower_bound(items.begin(), items.end(), change.id,
                                         [](const Item& item, int32_t id) { return item.id < id; });
        const bool present = at != items.end() && at->id == change.id;
        if (change.item && present)
            *at = *change.item;
        else if (change.item)
            added.push_back(*change.item);
        else if (present)
            removed.push_back(static_cast<size_t>(at - items.begin()));
    }
    if (!removed.empty() || !added.empty()) {
        spliceSorted(items, removed, std::move(added), [](const Item& item) { return item.id; });
        outcome.rowsMoved = true;
        ++catalog.generation;
    }
    for (TipoDeCobro& list : lists)
        applyPrices(list, latest);
    outcome.applied = true;
    return outcome;
}
