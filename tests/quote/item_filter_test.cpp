#include "quote/item_filter.h"
#include "search/search_text.h"
#include "store/catalog_store.h"
#include "support/catalogue.h"

#include <gtest/gtest.h>

class ItemFilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<Item> items;
        const char* titles[] = {
            "Tornillo acero 10 mm",         "Tornillo bronce", "Tuerca acero",
            "Arandela de acero inoxidable", "Clavo",           "Tornillería surtida"};
        int32_t id = 10;
        for (const char* title : titles) {
            Item item{.id = id++, .titulo = title};
            std::string search = "*";
            for (const auto& w : splitSearchWords(normalizeSearchText(title)))
                search += w + "*";
            item.buscables = search;
            items.push_back(item);
        }
        putCatalogue(items);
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
        if (!s.narrows)
            continue;
        const ItemRows earlier = filterItems(s.from, s.fromWhole);
        EXPECT_EQ(narrowItems(earlier, newWords), filterItems(s.to, s.toWhole)) << s.to;
    }
}
