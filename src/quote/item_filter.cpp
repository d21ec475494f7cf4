#include "quote/item_filter.h"

#include "quote/working_quotation.h"
#include "search/search_text.h"
#include "store/catalog_store.h"

ItemRows filterItems(const std::string& filterText, bool wholeWords, int32_t listId) {
    std::vector<std::string> words = splitSearchWords(normalizeSearchText(trimBlanks(filterText)));
    if (wholeWords)
        words = wholeWordForms(words);
    ItemRows rows;
    const auto& items = itemCatalog.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!containsAllWords(items[i].buscables, words))
            continue;
        rows.positions.push_back(static_cast<int>(i));
        rows.ids.push_back(items[i].id);
        rows.prices.push_back(priceOf(listId, items[i].id));
    }
    return rows;
}
