#pragma once

#include <cstdint>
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
