/*
 * Tests the item search over the global catalogue. A full scan with filterItems() is the
 * reference: its ids are checked against fixed tables, and the two shortcuts are then compared
 * with it. narrowItems() reduces an earlier result when the words get stricter, and
 * followItemChanges() adjusts a result after catalogue changes. Results carry positions into the
 * catalogue beside the ids, so a shortcut must get both right. Each test starts from the six items
 * that SetUp() installs.
 */
#include "quote/item_filter.h"
#include "search/search_text.h"
#include "store/catalog_changes.h"
#include "store/catalog_store.h"
#include "support/catalogue.h"

#include <gtest/gtest.h>

namespace {
// Builds the search text with a star around each normalized word: "Tuerca acero" becomes
// "*tuerca*acero*". The stars mark word edges, which is what lets a whole-word search tell
// "tornillo" from "tornilleria".
Item titled(int32_t id, const char* title) {
    Item item{.id = id, .titulo = title};
    std::string search = "*";
    for (const auto& w : splitSearchWords(normalizeSearchText(title)))
        search += w + "*";
    item.buscables = search;
    return item;
}
} // namespace

class ItemFilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<Item> items;
        const char* titles[] = {
            "Tornillo acero 10 mm",         "Tornillo bronce", "Tuerca acero",
            "Arandela de acero inoxidable", "Clavo",           "Tornillería surtida"};
        int32_t id = 10;
        for (const char* title : titles)
            items.push_back(titled(id++, title));
        putCatalogue(items);
        // Only items 10 and 12 have a price, yet an empty search below returns all six: the filter
        // does not depend on prices.
        TipoDeCobro list{.id = 4, .titulo = "Lista", .tarifas = {{10, 5.5}, {12, 7}}};
        indexTarifas(list);
        priceLists = {list};
    }
    void TearDown() override {
        putCatalogue({});
        priceLists.clear();
    }
    static std::vector<int32_t> ids(const ItemRows& rows) { return rows.ids; }
};

TEST_F(ItemFilterTest, KeepsItemsHoldingEveryWord) {
    struct Case {
        const char* text;
        bool whole;
        std::vector<int32_t> ids;
    };
    // Text without words keeps the whole catalogue. Several words must all be present, in whatever
    // order: "acero torn" leaves only 10, since 11 and 15 lack "acero" and 12 and 13 lack "torn".
    const Case cases[] = {
        {"", false, {10, 11, 12, 13, 14, 15}},
        {" \t ", false, {10, 11, 12, 13, 14, 15}},
        {"TORN", false, {10, 11, 15}},
        {"tornillo", true, {10, 11}}, // "tornilleria" is another word
        {"torn", true, {}},
        {"acero torn", false, {10}},
        {"ACERÓ", false, {10, 12, 13}},
        {"10mm", false, {10}}, // digits and letters are separate words
        {"zz", false, {}},
    };
    for (const Case& c : cases) {
        const ItemRows rows = filterItems(c.text, c.whole);
        EXPECT_EQ(rows.ids, c.ids) << c.text;
        // The two lists run in parallel; unequal sizes stop the test before the loop indexes past
        // the shorter one.
        ASSERT_EQ(rows.positions.size(), rows.ids.size());
        for (size_t i = 0; i < rows.ids.size(); ++i)
            EXPECT_EQ(itemCatalog.items[static_cast<size_t>(rows.positions[i])].id, rows.ids[i]);
    }
}

TEST_F(ItemFilterTest, NarrowingAnEarlierResultGivesWhatTheFullScanGives) {
    struct Step {
        const char* from;
        bool fromWhole;
        const char* to;
        bool toWhole;
        bool narrows;
    };
    // A step narrows when each old word is contained in some new word. No old words makes that
    // trivially true. A whole word carries its stars, so going from "acero" to whole "acero"
    // narrows, but going back does not.
    const Step steps[] = {
        {"", false, "t", false, true},
        {"t", false, "to", false, true},
        {"to", false, "tor acero", false, true},
        {"tor acero", false, "acero tor", false, true}, // order does not matter
        {"tornillo", false, "tornill", false, false},   // shorter: wider
        {"tor", false, "ter", false, false},
        {"acero", false, "acero", true, true},
        {"acero", true, "aceros", true, false}, // "*acero*" is not in "*aceros*"
        {"acero", true, "acero 10", true, true},
        {"acero", true, "acero", false, false},
    };
    for (const Step& s : steps) {
        const auto oldWords = filterWords(s.from, s.fromWhole);
        const auto newWords = filterWords(s.to, s.toWhole);
        EXPECT_EQ(narrowsFilter(oldWords, newWords), s.narrows) << s.from << " -> " << s.to;
        // Narrowing can only drop rows, so it does not apply here: "tornillo" gives 10 and 11,
        // while "tornill" also needs 15.
        if (!s.narrows)
            continue;
        const ItemRows earlier = filterItems(s.from, s.fromWhole);
        EXPECT_EQ(narrowItems(earlier, newWords), filterItems(s.to, s.toWhole)) << s.to;
    }
}

// Every kind of change, alone and together, at either end and in the middle: the rows that
// follow the changes are those a full pass over the changed catalogue gives, positions too.
TEST_F(ItemFilterTest, FollowingChangesGivesWhatFilteringAgainGives) {
    // Room between the ids for new items.
    std::vector<Item> original = itemCatalog.items;
    for (Item& item : original)
        item.id = (item.id - 9) * 10; // 10, 20, ... 60
    // The same change serves for an item that exists and for a new one; which it is depends on
    // whether the id is already in the catalogue.
    const auto kept = [](int32_t id, const char* title) {
        return ItemChange{id, titled(id, title), {}};
    };
    const auto deleted = [](int32_t id) { return ItemChange{id, std::nullopt, {}}; };
    struct Case {
        const char* what;
        std::vector<ItemChange> changes;
    };
    // The names describe the search for "acero", which starts with rows 10, 30 and 40 at positions
    // 0, 2 and 3. The burst leaves ids 1, 15, 40, 70 and 99 at positions 0, 1, 5, 8 and 9. Changes
    // are listed by ascending id in each case.
    const Case cases[] = {
        {"a row joins", {kept(50, "Clavo de acero")}},
        {"a row leaves", {kept(30, "Tuerca bronce")}},
        {"the first row leaves", {kept(10, "Tornillo 10 mm")}},
        {"the last item joins", {kept(60, "Tornillería de acero")}},
        {"a matching item is new before the first", {kept(2, "Acero en barra")}},
        {"an item that does not match is new before the first", {kept(3, "Clavo")}},
        {"a matching item is new after the last", {kept(90, "Acero en barra")}},
        {"a matching item is new between rows", {kept(25, "Tornillo de acero")}},
        {"an item that does not match is new between rows", {kept(15, "Clavo")}},
        {"a row is deleted", {deleted(30)}},
        {"the first item is deleted", {deleted(10)}},
        {"the last item is deleted", {deleted(60)}},
        {"an item outside the rows is deleted", {deleted(50)}},
        {"an unknown item is deleted", {deleted(55)}},
        {"a row changes and stays", {kept(40, "Arandela de acero")}},
        {"an item outside the rows changes", {kept(50, "Clavito")}},
        {"a row changes and an item is new before it",
         {kept(5, "Clavo"), kept(40, "Arandela de acero")}},
        {"a burst of every kind",
         {kept(1, "Acero"), deleted(10), kept(15, "Bronce y acero"), kept(30, "Tuerca"),
          kept(35, "Clavo"), deleted(50), kept(51, "Tornillo"), kept(70, "Acero"),
          kept(99, "Tuerca acero")}},
        {"everything goes",
         {deleted(10), deleted(20), deleted(30), deleted(40), deleted(50), deleted(60)}},
    };
    for (const char* text : {"acero", "tornillo", "zz"}) {
        for (const Case& c : cases) {
            // applyItemChanges() alters the global catalogue, so each case starts again from the
            // original. The rows before must be taken ahead of the changes and the expected ones
            // after.
            putCatalogue(original);
            const std::vector<std::string> words = filterWords(text, false);
            const ItemRows before = filterItems(text, false);
            const AppliedChanges applied = applyItemChanges(itemCatalog, priceLists, c.changes);
            ASSERT_TRUE(applied.applied);
            const ItemRows expected = filterItems(text, false);
            const auto followed = followItemChanges(before, words, applied.ids, applied.rowsMoved);
            // An empty result means the earlier rows still stand, so those are compared instead.
            // Positions count too: a new item 3 that does not match leaves the ids for "acero"
            // alone but moves their positions from 0, 2, 3 to 1, 3, 4.
            EXPECT_EQ(followed.value_or(before), expected) << text << ": " << c.what;
        }
    }
}
