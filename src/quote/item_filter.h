#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The rows of the editor's item list for a filter text: catalogue positions in catalogue order.
// Prices are not part of them: a row shows the current price of its item in the chosen list.
struct ItemRows {
    std::vector<int> positions;
    std::vector<int32_t> ids; // the item each row was made for, should the catalogue change

    bool operator==(const ItemRows&) const = default;
};

// Trims and folds the text, splits it into words (wrapped in asterisks for whole words) and
// keeps every catalogue item whose search text holds all of them.
ItemRows filterItems(const std::string& filterText, bool wholeWords);

// The rows of the whole catalogue, shared read-only by every editor that shows it unfiltered:
// ten such editors at a million items cost what one does. Made again once items came or went
// (UI thread).
std::shared_ptr<const ItemRows> unfilteredRows();

// The search words of a filter text, in the form they are looked for.
std::vector<std::string> filterWords(const std::string& filterText, bool wholeWords);

// True when every item the new words find is among those the old words found: each old word
// is part of some new one. Typing on at the end of the filter is the common case.
bool narrowsFilter(const std::vector<std::string>& oldWords,
                   const std::vector<std::string>& newWords);

// filterItems over the rows of an earlier result only, for words that narrow its words; the
// catalogue must be the one that result was made from. The same rows as the full scan.
ItemRows narrowItems(const ItemRows& previous, const std::vector<std::string>& words);

// The rows for these words after the items `changedIds` (ascending) changed in a catalogue in
// id order, where items came or went when rowsMoved; `rows` were made for the same words before.
// The same rows as filtering again, at the cost of the change; none when they stay as they are.
std::optional<ItemRows> followItemChanges(const ItemRows& rows,
                                          const std::vector<std::string>& words,
                                          const std::vector<int32_t>& changedIds, bool rowsMoved);
