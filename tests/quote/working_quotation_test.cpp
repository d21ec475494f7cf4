/*
 * Drives a quotation being edited through its quantity changes, price list changes, totals and new
 * identities, then checks the code tables. Quantity changes look up item and price in the global
 * catalogue and price lists, which the fixture fills for each test and empties afterwards.
 * Quantities go through adjustQuantity for relative steps or setLineQuantity for typed text, and
 * both report a QuantityOutcome holding what happened and, for an updated line, its position.
 * followCatalogue reprices existing lines, and lineRows and computeTotals read the result.
 */
#include "quote/catalogue_lines.h"
#include "quote/code_tables.h"
#include "quote/number_format.h"
#include "quote/working_quotation.h"
#include "store/catalog_store.h"
#include "store/config_store.h"
#include "store/quotation_store.h"
#include "support/catalogue.h"
#include "support/store_fixture.h"

// A small catalogue: two items, two price lists; item 3 has no price in list 2.
class WorkingQuotationTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        putCatalogue({
            Item{.id = 1, .stock = 5, .codigo = "T", .titulo = "Tornillo", .ivap = 21},
            Item{.id = 3, .stock = 0, .codigo = "U", .titulo = "Tuerca", .ivap = 10.5},
        });
        priceLists = {
            TipoDeCobro{.id = 1, .titulo = "Lista", .tarifas = {{1, 10.0}, {3, 999.999}}},
            TipoDeCobro{.id = 2, .titulo = "Mayorista", .tarifas = {{1, 8.0}}},
        };
        // The lists are filled by hand, so they are indexed here before a test looks up a price.
        // The loop needs the reference: with a copy, the index would be lost at the end of each
        // pass.
        for (auto& list : priceLists)
            indexTarifas(list);
        currentNumberFormat = NumberFormat{2, "$", ".", ","};
        quotation.tipocobro = 1;
    }
    void TearDown() override {
        putCatalogue({});
        priceLists.clear();
        currentNumberFormat = {};
        StoreTest::TearDown();
    }
    Cotizacion quotation;
};

TEST_F(WorkingQuotationTest, ButtonsKeepOneLinePerItemAndRemoveAtZero) {
    using K = QuantityOutcome;
    // Three presses on the same item give one line with quantity 3, at position 0 each time, not
    // three lines.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(adjustQuantity(quotation, 1, +1), (K{K::LineUpdated, 0}));
    ASSERT_EQ(quotation.items.size(), 1u);
    EXPECT_EQ(quotation.items[0], (CotizacionItem{1, 3, "T", "Tornillo", 10.0, 21.0}));

    EXPECT_EQ(adjustQuantity(quotation, 3, +1), (K{K::LineUpdated, 1}));
    // 3 - 10 is below zero, which removes the line just as reaching zero exactly would. Item 3
    // then moves from position 1 to 0, so positions returned earlier no longer hold after a
    // removal.
    EXPECT_EQ(adjustQuantity(quotation, 1, -10), (K{K::LineRemoved}));
    ASSERT_EQ(quotation.items.size(), 1u);
    EXPECT_EQ(quotation.items[0].iditem, 3);

    EXPECT_EQ(adjustQuantity(quotation, 1, -1), (K{K::LineRemoved})); // no line: nothing changes
    EXPECT_EQ(quotation.items.size(), 1u);
    // An unknown item is reported and adds no line, so the quotation keeps its single line.
    EXPECT_EQ(adjustQuantity(quotation, 99, +1), (K{K::ItemNotInCatalog}));
    EXPECT_EQ(quotation.items.size(), 1u);
}

TEST_F(WorkingQuotationTest, AdjustingTakesTextsAndPriceAnew) {
    adjustQuantity(quotation, 1, +4);
    // The title and list are changed behind the line's back. The next step, 4 - 1 = 3, must
    // restore the catalogue title and take the price of list 2, 8.0 in place of 10.0.
    quotation.items[0].titulo = "viejo";
    quotation.tipocobro = 2;
    adjustQuantity(quotation, 1, -1);
    EXPECT_EQ(quotation.items[0], (CotizacionItem{1, 3, "T", "Tornillo", 8.0, 21.0}));
}

TEST_F(WorkingQuotationTest, TypedQuantitiesReadLikeAtol) {
    using K = QuantityOutcome;
    struct Case {
        const char* typed;
        K outcome;
        int cant;
    };
    // Leading blanks and a plus sign are accepted and reading stops at the first character that is
    // not a digit, so "7abc" gives 7. Text without a leading number reads as 0, and zero or less
    // removes the line.
    const Case cases[] = {
        {"7abc", {K::LineUpdated, 0}, 7}, {"  +12", {K::LineUpdated, 0}, 12},
        {"0", {K::LineRemoved}, 0},       {"-3", {K::LineRemoved}, 0},
        {"abc", {K::LineRemoved}, 0},
    };
    for (const auto& c : cases) {
        // Each case starts again from a single line with quantity 2, because a removal in the case
        // before would leave no line to set.
        quotation.items.clear();
        adjustQuantity(quotation, 1, +2);
        EXPECT_EQ(setLineQuantity(quotation, 0, 1, c.typed), c.outcome) << c.typed;
        if (c.outcome.kind == K::LineUpdated)
            EXPECT_EQ(quotation.items[0].cant, c.cant) << c.typed;
        else
            EXPECT_TRUE(quotation.items.empty()) << c.typed;
    }
    // The last case removed the only line, so position 0 no longer exists and the typed 5 adds
    // nothing.
    EXPECT_EQ(setLineQuantity(quotation, 0, 1, "5"), (K{K::NoSuchLine}));
    // A number too large for 32 bits stops at the highest int value instead of wrapping round to a
    // negative one, which would remove the line.
    EXPECT_EQ(readQuantityText("99999999999"), 2147483647);
}

TEST_F(WorkingQuotationTest, AnotherListPricesEveryLineAndMinusOneZeroesEverything) {
    adjustQuantity(quotation, 1, +1);
    adjustQuantity(quotation, 3, +1);
    EarlierPrices earlier;
    // List 2 has no price for item 3. Its line stays in the quotation with its texts and a price
    // of 0.
    EXPECT_TRUE(followCatalogue(quotation, 2, earlier));
    EXPECT_DOUBLE_EQ(quotation.items[0].preciou, 8.0);
    EXPECT_DOUBLE_EQ(quotation.items[1].preciou, 0.0); // no price in that list
    EXPECT_EQ(quotation.items[1].titulo, "Tuerca");
    // -1 is also what findPriceListByTitle returns for an unknown title, so passing that result on
    // prices the lines at 0 and does not keep the old prices.
    EXPECT_TRUE(followCatalogue(quotation, -1, earlier));
    EXPECT_DOUBLE_EQ(quotation.items[0].preciou, 0.0);
    EXPECT_EQ(findPriceListByTitle("Mayorista"), 2);
    EXPECT_EQ(findPriceListByTitle("mayorista"), -1);
}

TEST_F(WorkingQuotationTest, TotalsUseThePricesAsTheListShowsThem) {
    EXPECT_EQ(computeTotals(quotation).units, 0);
    EXPECT_EQ(formatMoney(computeTotals(quotation).amount), "$ 0,00");

    adjustQuantity(quotation, 3, +1); // 999.999
    // The rows round 999.999 to 1000.00, and the total adds that rounded figure. Adding the raw
    // price could show a total that differs from the sum of the rows on screen.
    const auto rows = lineRows(quotation);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].precio, "1000.00");
    EXPECT_EQ(rows[0].subtotal, "1000.00");
    EXPECT_EQ(rows[0].picture, 1);
    EXPECT_EQ(rows[0].id, "3");
    EXPECT_EQ(formatMoney(computeTotals(quotation).amount), "$ 1.000,00");

    adjustQuantity(quotation, 1, +2);
    // Units are the sum of the quantities, 1 + 2 = 3, not the number of lines, which is 2.
    EXPECT_EQ(computeTotals(quotation).units, 3);
}

TEST_F(WorkingQuotationTest, NewIdentitiesNeverCollide) {
    LocalIdentities identities;
    Cotizacion first;
    // A quotation with id 0 gets the negated time as its id, and the time itself as its date.
    // Negative ids keep these apart from positive ones such as 12 below.
    identities.assign(first, 1700000000);
    EXPECT_EQ(first.id, -1700000000);
    EXPECT_EQ(first.fecha, 1700000000);

    Cotizacion second; // same second, this run
    // The first quotation was never saved, so the store cannot reveal the clash. The
    // LocalIdentities object has to remember what it gave out, and moves one further down.
    identities.assign(second, 1700000000);
    EXPECT_EQ(second.id, -1700000001);

    Cotizacion stored;
    stored.id = -1800000000;
    // Here the clash is in the store only, since this object never gave out -1800000000. Both
    // sources must be consulted before an id is used.
    saveCotizacion(stored, 0); // from an earlier run
    Cotizacion third;
    identities.assign(third, 1800000000);
    EXPECT_EQ(third.id, -1800000001);

    // An id other than 0 is left alone, and so is the date, which stays 0.
    Cotizacion known;
    known.id = 12;
    identities.assign(known, 1900000000);
    EXPECT_EQ(known.id, 12);
    EXPECT_EQ(known.fecha, 0);
}

TEST(CodeTables, LookupsAreExact) {
    EXPECT_EQ(codeForLabel(documentTypes, "DNI"), "96");
    // The two directions report a miss differently: an unknown label gives an empty code, an
    // unknown code gives no value at all.
    EXPECT_EQ(codeForLabel(documentTypes, "dni"), "");
    EXPECT_EQ(labelForCode(ivaCategories, "2"), std::nullopt);
    EXPECT_EQ(labelForCode(ivaCategories, "5"), "Consumidor Final");
    EXPECT_EQ(ivaCategories.size(), 5u);
    EXPECT_EQ(documentTypes.back().label, "Sin Identificar");
}
