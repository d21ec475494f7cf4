/*
 * Turns a filter text into search words and finds the catalogue items whose buscables hold them.
 * filterItems scans the whole catalogue, narrowItems rescans an earlier result for which
 * narrowsFilter held, and followItemChanges patches a result after some items changed. They read
 * the shared itemCatalog, and an ItemRows pairs positions with ids index by index, so its
 * positions fit only the catalogue order they were made from.
 */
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
    // "cab" is part of "cable", so typing on narrows. As whole words, "*cab*" is not part of
    // "*cable*", so the earlier rows can't be reused. With no old words the answer is true.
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
    // The kept rows serve only while someone still holds them and the catalogue's generation is
    // the one they were made in; otherwise a full scan replaces them.
    if (auto rows = shared.lock(); rows && generation == itemCatalog.generation)
        return rows;
    // An empty text gives no words, and containsAllWords is true for an empty list, so every item
    // gets a row.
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
    // Both lists inherit the ascending order of changedIds, which the binary search in leaving and
    // the merge of joining below rely on.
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
    // When rows moved, the same items may still be shown but at other positions, so the result is
    // rebuilt.
    if (joining.empty() && leaving.empty() && !rowsMoved)
        return std::nullopt;
    // The rows ascend by id as the catalogue does. Between two changed ids the catalogue holds
    // the same items as before, so a row there moved by as much as the rows beside it: one
    // binary search per stretch between changes, none per row.
    ItemRows updated;
    updated.positions.reserve(rows.ids.size() + joining.size());
    updated.ids.reserve(rows.ids.size() + joining.size());
    const auto addFound = [&](int32_t id) {
        if (const int position = findItem(id); position >= 0)
            addRow(updated, static_cast<size_t>(position));
    };
    auto joiner = joining.begin();
    auto nextChange = changedIds.begin();
    std::optional<int> shift = 0; // none before the first change
    for (size_t row = 0; row < rows.ids.size(); ++row) {
        const int32_t id = rows.ids[row];
        for (; joiner != joining.end() && *joiner < id; ++joiner)
            addFound(*joiner);
        // Say ids 10, 20, 30, 40 stand at positions 0 to 3, the rows show 30 and 40, and 20 is
        // removed. At row 30 the change 20 resets the shift; findItem gives 1 where the row had 2,
        // so the shift is -1, and row 40 goes from 3 to 2 without a search.
        if (rowsMoved && nextChange != changedIds.end() && *nextChange <= id) {
            shift.reset(); // a change at or before this row: the stretch ends here
            while (nextChange != changedIds.end() && *nextChange <= id)
                ++nextChange;
        }
        if (std::binary_search(leaving.begin(), leaving.end(), id))
            continue;
        // A leaving row was skipped above with the shift still unset, so the next row that stays
        // works it out.
        if (!shift) {
            const int position = findItem(id);
            if (position < 0)
                continue;
            shift = position - rows.positions[row];
        }
        updated.positions.push_back(rows.positions[row] + *shift);
        updated.ids.push_back(id);
    }
    for (; joiner != joining.end(); ++joiner)
        addFound(*joiner);
    return updated;
}
