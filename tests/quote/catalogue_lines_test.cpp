#include "quote/catalogue_lines.h"
#include "quote/number_format.h"
#include "quote/working_quotation.h"
#include "store/catalog_store.h"
#include "store/config_store.h"
#include "support/catalogue.h"
#include "support/store_fixture.h"

// Two items in one price list; the lines of a quotation follow what the merchant changes.
class CatalogueLinesTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        putCatalogue(items);
        setPrices(10.0, 999.999);
        currentNumberFormat = NumberFormat{2, "$", ".", ","};
        quotation.tipocobro = 1;
        adjustQuantity(quotation, 1, +2);
        adjustQuantity(quotation, 3, +1);
    }
    void TearDown() override {
        putCatalogue({});
        priceLists.clear();
        currentNumberFormat = {};
        StoreTest::TearDown();
    }
    void setPrices(double first, double third) {
        priceLists = {TipoDeCobro{.id = 1, .titulo = "Lista", .tarifas = {{1, first}, {3, third}}}};
        indexTarifas(priceLists[0]);
    }
    std::vector<std::string> notes() const {
        return {updatedPriceNote(earlier, 1), updatedPriceNote(earlier, 3)};
    }

    std::vector<Item> items{
        Item{.id = 1, .stock = 5, .codigo = "T", .titulo = "Tornillo", .ivap = 21},
        Item{.id = 3, .stock = 0, .codigo = "U", .titulo = "Tuerca", .ivap = 10.5},
    };
    Cotizacion quotation;
    EarlierPrices earlier;
};

// Each step is a change of the merchant's, then the lines following it: the price a line
// showed before its first change stays noted until the price comes back to it.
TEST_F(CatalogueLinesTest, ALineIsMarkedWhileItsShownPriceDiffersFromTheOneFirstShown) {
    struct Step {
        const char* what;
        double first, third;
        bool changed;
        std::vector<std::string> notes;
    };
    const Step steps[] = {
        {"nothing changed", 10.0, 999.999, false, {"", ""}},
        {"a new price", 12.5, 999.999, true, {"Precio actualizado: antes $ 10,00", ""}},
        {"another one", 13.0, 999.999, true, {"Precio actualizado: antes $ 10,00", ""}},
        {"a change the lines do not show",
         13.0,
         1000.001,
         true,
         {"Precio actualizado: antes $ 10,00", ""}},
        {"back to the first", 10.0, 1000.001, true, {"", ""}},
        {"both",
         9.99,
         5.0,
         true,
         {"Precio actualizado: antes $ 10,00", "Precio actualizado: antes $ 1.000,00"}},
    };
    for (const Step& step : steps) {
        setPrices(step.first, step.third);
        EXPECT_EQ(followCatalogue(quotation, 1, earlier), step.changed) << step.what;
        EXPECT_DOUBLE_EQ(quotation.items[0].preciou, step.first) << step.what;
        EXPECT_DOUBLE_EQ(quotation.items[1].preciou, step.third) << step.what;
        EXPECT_EQ(notes(), step.notes) << step.what;
        // What a save would send for each line is what the lines hold.
        for (const CotizacionItem& line : quotation.items)
            EXPECT_EQ(makeLine(line.iditem, line.cant, 1), line) << step.what;
    }
    EXPECT_EQ(quotation.items[0].cant, 2);
}

TEST_F(CatalogueLinesTest, TextsFollowAndALineWhoseItemLeftKeepsItsData) {
    items[0].titulo = "Tornillo largo";
    items[0].ivap = 10.5;
    putCatalogue({items[0]}); // item 3 left the catalogue
    setPrices(10.0, 0.0);
    const CotizacionItem kept = quotation.items[1];
    EXPECT_TRUE(followCatalogue(quotation, 1, earlier));
    EXPECT_EQ(quotation.items[0].titulo, "Tornillo largo");
    EXPECT_DOUBLE_EQ(quotation.items[0].ivap, 10.5);
    EXPECT_EQ(quotation.items[1], kept);
    EXPECT_EQ(notes(), (std::vector<std::string>{"", ""}));
    EXPECT_FALSE(followCatalogue(quotation, 1, earlier));
}

// A line taken out and added again is a new line, at the price of the moment, unmarked.
TEST_F(CatalogueLinesTest, ALineAddedAgainIsNotMarked) {
    setPrices(20.0, 999.999);
    followCatalogue(quotation, 1, earlier);
    ASSERT_EQ(notes()[0], "Precio actualizado: antes $ 10,00");
    adjustQuantity(quotation, 1, -2);
    forgetRemovedLines(earlier, quotation);
    EXPECT_EQ(notes(), (std::vector<std::string>{"", ""}));
    adjustQuantity(quotation, 1, +1);
    EXPECT_EQ(notes(), (std::vector<std::string>{"", ""}));
    EXPECT_DOUBLE_EQ(quotation.items.back().preciou, 20.0);
}
