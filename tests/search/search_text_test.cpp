/*
 * Checks the steps of a text search: normalizeSearchText folds capitals and accents,
 * splitSearchWords cuts the result into words, and itemMatches or clienteMatches looks for those
 * words in the record's buscables text. The order matters, because splitting does not recognise
 * capitals as letters. Matching does not fold the stored text, so that has to be folded
 * beforehand.
 */
#include "search/search_text.h"

#include <gtest/gtest.h>

using Words = std::vector<std::string>;

TEST(SearchText, FoldsCapitalsAndSpanishAccentsOnly) {
    // The lead byte and the "A" are separate literals because a hex escape takes in as many hex
    // digits as follow, and A is one of them. Z is not, so "\x80Z" can stay whole.
    const std::pair<std::string, std::string> cases[] = {
        {"Ñandú ÁGUILA", "nandu aguila"},
        {"MESA", "mesa"},
        {"CAMIÓN", "camion"},
        {"Ü ü É é Í í Ó ó Ú ú", "u u e e i i o o u u"},
        {"À Ç à ç", "À Ç à ç"}, // outside the table: unchanged
        {"abc\xC3", "abc\xC3"}, // cut sequence at the end stays as it is
        {"\xC3"
         "A",
         "\xC3"
         "A"},              // a lead byte swallows the next byte: no fold
        {"\x80Z", "\x80z"}, // a stray continuation byte is one sequence
    };
    for (const auto& [input, folded] : cases)
        EXPECT_EQ(normalizeSearchText(input), folded) << input;
}

TEST(SearchText, SplitsIntoRunsOfLettersOrDigits) {
    // A change between letters and digits ends a word even without a separator, so "mesa2" gives
    // two words. Repeated words are kept, and a cut sequence at the end is dropped.
    const std::pair<std::string, Words> cases[] = {
        {"mesa-2 x4", {"mesa", "2", "x", "4"}},
        {"mesa2", {"mesa", "2"}},
        {"  ,;  ", {}},
        {"", {}},
        {"año ñandú", {"año", "ñandú"}},
        {"sol sol", {"sol", "sol"}},
        {"ABC def", {"def"}}, // capitals are not letters until folded
        {"a\xC3", {"a"}},
    };
    for (const auto& [input, words] : cases)
        EXPECT_EQ(splitSearchWords(input), words) << input;
}

TEST(SearchText, TrimsTheSixBlanksAtBothEnds) {
    // Only the ends are trimmed: the space between the two words stays.
    EXPECT_EQ(trimBlanks(" \n\r\t\f\vmesa roble \v\f\t\r\n "), "mesa roble");
    EXPECT_EQ(trimBlanks(" \t\n"), "");
    EXPECT_EQ(trimBlanks("x"), "x");
}

TEST(SearchText, ItemsMatchAllWordsAndWholeWordsNeedAsterisks) {
    Item sol;
    sol.buscables = "*sol*lampara*";
    Item soldador;
    soldador.buscables = "*soldador*electrico*";
    const auto words = splitSearchWords(normalizeSearchText("Sol"));

    EXPECT_TRUE(itemMatches(sol, words, false));
    EXPECT_TRUE(itemMatches(soldador, words, false));
    EXPECT_TRUE(itemMatches(sol, words, true));
    // "sol" occurs inside "soldador", which is enough for a loose match. A whole word is looked
    // for as "*sol*", and that is not in "*soldador*electrico*".
    EXPECT_FALSE(itemMatches(soldador, words, true));

    EXPECT_TRUE(itemMatches(sol, {}, true)); // empty query matches everything
    EXPECT_TRUE(itemMatches(sol, {"lampara", "sol"}, false));
    EXPECT_FALSE(itemMatches(sol, {"sol", "mesa"}, false));
    EXPECT_FALSE(itemMatches(sol, {"*sol*lampara*x"}, false)); // longer than the text

    // The query becomes "camion" but the stored text still has its capital and accent, so nothing
    // matches.
    Item accented;
    accented.buscables = "Camión";
    EXPECT_FALSE(itemMatches(accented, splitSearchWords(normalizeSearchText("camión")), false));
}

TEST(SearchText, ClientWordsMayMatchAcrossJoinedFields) {
    Cliente c;
    // The empty std::string comes first because two string literals cannot be added. The fields
    // join without separators into "analia 123perez20", where "analia" spans the first two.
    c.buscables = normalizeSearchText(std::string("") + "Ana" + "Lia 123" + "Perez" + "20");
    EXPECT_TRUE(clienteMatches(c, splitSearchWords("analia")));
    EXPECT_TRUE(clienteMatches(c, {}));
    EXPECT_FALSE(clienteMatches(c, splitSearchWords("gomez")));
}
