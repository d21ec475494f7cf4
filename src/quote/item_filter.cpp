#include "quote/item_filter.h"

#include "quote/working_quotation.h"
#include "search/search_text.h"
#include "store/catalog_store.h"

#include <algorithm>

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

namespace {
void addRow(ItemRows& rows, size_t position) {
    rows.positions.push_back(static_cast<int>(position));
    rows.ids.push_back(itemCatalog.items[position].id);
}
} // namespace

ItemRows narrowItems(const ItemRows& previous, const std::vector<std::string>& words) {
    ItemRows rows;
    const auto& items = itemCatalog.items;
    for (const int position : previous.positions)
        if (containsAllWords(items[static_cast<size_t>(position)].buscables, words))
            addRow(rows, static_cast<size_t>(position));
    return rows;
}

ItemRows filterItems(const std::string& filterText, bool wholeWords) {
    const std::vector<std::string> words = filterWords(filterText, wholeWords);
    ItemRows rows;
    const auto& items = itemCatalog.items;
    for (size_t i = 0; i < items.size(); ++i)
        if (containsAllWords(items[i].buscables, words))
            addRow(rows, i);
    return rows;
}

std::shared_ptr<const ItemRows> unfilteredRows() {
    static uint64_t generation = 0;
    static std::weak_ptr<const ItemRows> shared; // freed with the last editor that shows them
    if (auto rows = shared.lock(); rows && generation == itemCatalog.generation)
        return rows;
    auto rows = std::make_shared<const ItemRows>(filterItems("", false));
    generation = itemCatalog.generation;
    shared = rows;
    return rows;
}

std::optional<ItemRows> followItemChanges(const ItemRows& rows,
                                          const std::vector<std::string>& words,
                                          const std::vector<int32_t>& changedIds, bool rowsMoved) {
    const auto& items = itemCatalog.items;
    // Which changed items the rows must show now; the rows are in id order too.
    std::vector<int32_t> joining;
    std::vector<int32_t> leaving;
    for (const int32_t id : changedIds) {
        const int position = findItem(id);
        const bool shown = std::binary_search(rows.ids.begin(), rows.ids.end(), id);
        const bool matches =
            position >= 0 &&
            containsAllWords(items[static_cast<size_t>(position)].buscables, words);
        if (matches && !shown)
            joining.push_back(id);
        else if (!matches && shown)
            leaving.push_back(id);
    }
    if (joining.empty() && leaving.empty() && !rowsMoved)
        return std::nullopt;
    // One walk over the rows and the catalogue together: both ascend by id.
    ItemRows updated;
    updated.positions.reserve(rows.ids.size() + joining.size());
    updated.ids.reserve(rows.ids.size() + joining.size());
    size_t position = 0;
    auto joiner = joining.begin();
    const auto take = [&](int32_t id) {
        while (position < items.size() && items[position].id < id)
            ++position;
        if (position < items.size() && items[position].id == id)
            addRow(updated, position);
    };
    for (const int32_t id : rows.ids) {
        for (; joiner != joining.end() && *joiner < id; ++joiner)
            take(*joiner);
        if (!std::binary_search(leaving.begin(), leaving.end(), id))
            take(id);
    }
    for (; joiner != joining.end(); ++joiner)
        take(*joiner);
    return updated;
}
