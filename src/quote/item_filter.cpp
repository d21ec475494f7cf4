#include "quote/item_filter.h"

#include "quote/working_quotation.h"
#include "search/search_text.h"
#include "store/catalog_store.h"

#include <algorithm>
#include <unordered_map>

std::vector<std::string> filterWords(const std::string& filterText, bool wholeWords) {
    std::vector<std::string> words = splitSearchWords(normalizeSearchText(trimBlanks(filterText)));
    return wholeWords ? wholeWordForms(words) : words;
}

bool narrowsFilter(const std::vector<std::string>& oldWords,
                   const std::vector<std::string>& newWords) {
    for (const auto& old : oldWords) {
        const bool within = std::any_of(newWords.begin(), newWords.end(), [&](const auto& w) {
            return w.find(old) != std::string::npos;
        });
        if (!within)
            return false;
    }
    return true;
}

ItemRows narrowItems(const ItemRows& previous, const std::vector<std::string>& words,
                     int32_t listId) {
    ItemRows rows;
    const auto& items = itemCatalog.items;
    PriceCursor priceOf(listId);
    for (const int position : previous.positions) {
        const Item& item = items[static_cast<size_t>(position)];
        if (!containsAllWords(item.buscables, words))
            continue;
        rows.positions.push_back(position);
        rows.ids.push_back(item.id);
        rows.prices.push_back(priceOf(item.id));
    }
    return rows;
}

ItemRows filterItems(const std::string& filterText, bool wholeWords, int32_t listId) {
    const std::vector<std::string> words = filterWords(filterText, wholeWords);
    ItemRows rows;
    const auto& items = itemCatalog.items;
    PriceCursor priceOf(listId);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!containsAllWords(items[i].buscables, words))
            continue;
        rows.positions.push_back(static_cast<int>(i));
        rows.ids.push_back(items[i].id);
        rows.prices.push_back(priceOf(items[i].id));
    }
    return rows;
}

std::shared_ptr<const ItemRows> unfilteredRows(int32_t listId) {
    struct Shared {
        uint64_t catalogue = 0;
        uint64_t prices = 0;
        std::weak_ptr<const ItemRows> rows; // freed with the last editor that shows them
    };
    static std::unordered_map<int32_t, Shared> shared;
    Shared& entry = shared[listId];
    if (auto rows = entry.rows.lock();
        rows && entry.catalogue == itemCatalog.generation && entry.prices == priceListsGeneration)
        return rows;
    auto rows = std::make_shared<const ItemRows>(filterItems("", false, listId));
    entry = {itemCatalog.generation, priceListsGeneration, rows};
    return rows;
}
