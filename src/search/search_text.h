#pragma once

#include "records/records.h"

#include <string>
#include <string_view>
#include <vector>

// Strips " \n\r\t\f\v" from both ends.
std::string trimBlanks(std::string_view text);

// Folds capitals and the Spanish accented letters to plain small letters; every other byte
// sequence passes unchanged.
std::string normalizeSearchText(std::string_view text);

// Cuts folded text into runs of letters and runs of digits; everything else separates.
std::vector<std::string> splitSearchWords(std::string_view text);

// True when every word occurs in the haystack as a contiguous byte substring.
bool containsAllWords(std::string_view haystack, const std::vector<std::string>& words);

// Wraps each word in asterisks, the form whole words take in an item's search text.
std::vector<std::string> wholeWordForms(const std::vector<std::string>& words);

bool itemMatches(const Item& item, const std::vector<std::string>& words, bool wholeWords);
bool clienteMatches(const Cliente& cliente, const std::vector<std::string>& words);
