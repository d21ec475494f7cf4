#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The rows of the editor's item list for a filter text: catalogue positions in catalogue order,
// each with its price in the chosen price list.
struct ItemRows {
    std::vector<int> positions;
    std::vector<int32_t> ids; // the item each row was made for, should the catalogue change
    std::vector<double> prices;
};

// Trims and folds the text, splits it into words (wrapped in asterisks for whole words) and
// keeps every catalogue item whose search text holds all of them.
ItemRows filterItems(const std::string& filterText, bool wholeWords, int32_t listId);

// The rows of the whole catalogue for a price list, shared read-only by every editor that shows
// it unfiltered: ten such editors at a million items cost what one does. Made again once the
// catalogue or the price lists have changed (UI thread).
std::shared_ptr<const ItemRows> unfilteredRows(int32_t listId);

// The search words of a filter text, in the form they are looked for.
std::vector<std::string> filterWords(const std::string& filterText, bool wholeWords);

// True when every item the new words find is among those the old words found: each old word
// is part of some new one. Typing on at the end of the filter is the common case.
bool narrowsFilter(const std::vector<std::string>& oldWords,
                   const std::vector<std::string>& newWords);

// filterItems over the rows of an earlier result only, for words that narrow its words; the
// catalogue must be the one that result was made from. The same rows as the full scan.
ItemRows narrowItems(const ItemRows& previous, const std::vector<std::string>& words,
                     int32_t listId);
