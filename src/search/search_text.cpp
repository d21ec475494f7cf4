/*
 * Prepares text for searching and tests whether a search text holds a set of words. A typed text
 * goes through normalizeSearchText and then splitSearchWords, in that order, because the split
 * knows lower-case letters only; wholeWordForms may then wrap the words. containsAllWords does the
 * matching by plain substring search, for items and clients alike. Text is walked one UTF-8
 * sequence at a time, so a multi-byte letter is never cut in two.
 */
#include "search/search_text.h"

#include <algorithm>

namespace {

// Length of the UTF-8 sequence that starts with this byte; stray bytes count as one.
size_t sequenceLength(unsigned char lead) {
    // The high bits of the first byte give the length: 110 starts two bytes, 1110 three, 11110
    // four. A continuation byte (10) fits none of these and falls through to one.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Calls f(sequence) for each sequence of the text; a cut sequence is what remains.
template <typename F> void forEachSequence(std::string_view text, F&& f) {
    size_t pos = 0;
    while (pos < text.size()) {
        // The length is at least one, so the loop always advances, and min keeps a sequence cut
        // off at the end of the text from reaching past it.
        const size_t length =
            std::min(sequenceLength(static_cast<unsigned char>(text[pos])), text.size() - pos);
        f(text.substr(pos, length));
        pos += length;
    }
}

// Two-byte letters of the fold table (lead byte 0xC3), by their second byte.
char foldC3(unsigned char second) {
    switch (second) {
    case 0x91: // Ñ
    case 0xB1: // ñ
        return 'n';
    case 0x81: // Á
    case 0xA1: // á
        return 'a';
    case 0x89: // É
    case 0xA9: // é
        return 'e';
    case 0x8D: // Í
    case 0xAD: // í
        return 'i';
    case 0x93: // Ó
    case 0xB3: // ó
        return 'o';
    case 0x9A: // Ú
    case 0xBA: // ú
    case 0x9C: // Ü
    case 0xBC: // ü
        return 'u';
    default:
        // Zero means no fold: normalizeSearchText then copies the letter unchanged.
        return 0;
    }
}

enum class CharClass { Letter, Digit, Other };

// Capitals, punctuation, blanks and multi-byte letters other than those listed are Other and so
// separate words. The accented cases matter for text that was not folded first.
CharClass classify(std::string_view seq) {
    if (seq.size() == 1) {
        const char c = seq[0];
        if (c >= 'a' && c <= 'z')
            return CharClass::Letter;
        if (c >= '0' && c <= '9')
            return CharClass::Digit;
        return CharClass::Other;
    }
    if (seq.size() == 2 && static_cast<unsigned char>(seq[0]) == 0xC3) {
        switch (static_cast<unsigned char>(seq[1])) {
        case 0xB1: // ñ
        case 0xA1: // á
        case 0xA9: // é
        case 0xAD: // í
        case 0xB3: // ó
        case 0xBA: // ú
        case 0xBC: // ü
            return CharClass::Letter;
        default:
            break;
        }
    }
    return CharClass::Other;
}

// A fixed set of ASCII blanks, independent of the locale.
bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
}

} // namespace

std::string trimBlanks(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

// "Ñandú" becomes "nandu". A sequence is replaced by one of the same length or shorter, so the
// reserved size is enough. Both sides of a search must be folded alike, or "ñ" would not find "n".
std::string normalizeSearchText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachSequence(text, [&](std::string_view seq) {
        if (seq.size() == 1 && seq[0] >= 'A' && seq[0] <= 'Z') {
            out += static_cast<char>(seq[0] - 'A' + 'a');
            return;
        }
        if (seq.size() == 2 && static_cast<unsigned char>(seq[0]) == 0xC3) {
            if (const char folded = foldC3(static_cast<unsigned char>(seq[1]))) {
                out += folded;
                return;
            }
        }
        out += seq;
    });
    return out;
}

std::vector<std::string> splitSearchWords(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    CharClass currentClass = CharClass::Other;
    forEachSequence(text, [&](std::string_view seq) {
        const CharClass c = classify(seq);
        // A word ends wherever the class changes, not just at blanks: "cable2x1.5mm" gives cable,
        // 2, x, 1, 5, mm. The point is dropped, and current is empty after it, so no empty word is
        // stored.
        if (c != currentClass && !current.empty()) {
            words.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before it collects
            // the next word.
            current.clear();
        }
        currentClass = c;
        if (c != CharClass::Other)
            current += seq;
    });
    if (!current.empty())
        words.push_back(std::move(current));
    return words;
}

// Words may be found in any order and may overlap. An empty list matches everything.
bool containsAllWords(std::string_view haystack, const std::vector<std::string>& words) {
    for (const auto& word : words) {
        if (word.size() > haystack.size() || haystack.find(word) == std::string_view::npos)
            return false;
    }
    return true;
}

// "*cable*" is found in "*cable*rojo*" but not in "*cables*", so whole-word search depends on the
// searched text having asterisks around its words.
std::vector<std::string> wholeWordForms(const std::vector<std::string>& words) {
    std::vector<std::string> wrapped;
    wrapped.reserve(words.size());
    for (const auto& w : words)
        wrapped.push_back("*" + w + "*");
    return wrapped;
}

// The words come in unwrapped and are wrapped on each call; filterItems wraps them once before its
// scan instead.
bool itemMatches(const Item& item, const std::vector<std::string>& words, bool wholeWords) {
    if (!wholeWords)
        return containsAllWords(item.buscables, words);
    return containsAllWords(item.buscables, wholeWordForms(words));
}

bool clienteMatches(const Cliente& cliente, const std::vector<std::string>& words) {
    return containsAllWords(cliente.buscables, words);
}
