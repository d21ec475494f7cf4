/*
 * Drives openBudgetDocument against the fixture's service and checks the stored PDF, the requests
 * made, the documents opened and the messages shown. A test passes the same Cotizacion to each
 * call, so it keeps the id from the first one. That id determines the path, which a later fetch
 * overwrites or, when the fetch fails, leaves as it was to be opened again.
 */
#include "counter/budget.h"
#include "counter/documents.h"
#include "support/counter_fixture.h"

#include <ctime>

class BudgetTest : public CounterTest {
  protected:
    // The quotation is taken by reference because the call gives it its id, which the tests need
    // afterwards to find the file.
    void budget(Cotizacion& q, const EditorContents& c) {
        openBudgetDocument(q, c, std::time(nullptr), desk());
    }
};

TEST_F(BudgetTest, EveryPressFetchesTheBudgetAnewAndOpensTheNewest) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    Cotizacion q;
    budget(q, contents({{ids[0], 1}}, list.titulo));
    ASSERT_GT(q.id, 0);
    const std::string path = budgetDocumentPath(q.id);
    EXPECT_TRUE(isPdf(path));
    // The size is taken now because the second call writes to the same path; a second item and its
    // quantity of 7 must change it.
    const auto firstSize = std::filesystem::file_size(path);

    budget(q, contents({{ids[0], 1}, {ids[1], 7}}, list.titulo));
    EXPECT_EQ(requestsWith("accion=getpresupuesto&id=" + std::to_string(q.id)), 2u);
    EXPECT_NE(std::filesystem::file_size(path), firstSize); // the newer quotation's
    EXPECT_EQ(documents.opened.size(), 2u);
    EXPECT_EQ(documents.opened.back(), std::filesystem::absolute(path).lexically_normal());
    EXPECT_TRUE(prompts.shown.empty());
    const auto log = loggedTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Descargando Presupuesto\r\n")), 2);
}

TEST_F(BudgetTest, AFailedFetchOpensTheEarlierBudgetAndNeverStoresAnErrorPage) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    Cotizacion q;
    budget(q, contents({{ids[0], 1}}, list.titulo));
    const std::string path = budgetDocumentPath(q.id);
    // The loop below relies on this earlier budget being there, so the test stops here if it is
    // not.
    ASSERT_TRUE(isPdf(path));

    // All three faults run against the same stored file, so one that overwrote it would be caught
    // in its own round. The messages are cleared each time so that exactly one is expected per
    // round.
    for (const char* mode : {"notjson", "html500", "refuse"}) {
        prompts.shown.clear();
        fault("getpresupuesto", mode);
        budget(q, contents({{ids[0], 2}}, list.titulo));
        EXPECT_EQ(prompts.texts(),
                  std::vector<std::string>{"ERROR: No se pudo descargar el presupuesto"})
            << mode;
        EXPECT_TRUE(isPdf(path)) << mode; // the earlier budget, opened again
        EXPECT_EQ(documents.opened.back(), std::filesystem::absolute(path).lexically_normal());
    }
}

TEST_F(BudgetTest, AQuotationThatNeverReachedTheServiceHasNoBudget) {
    stopService();
    const auto ids = pricedItems(priceLists[0], 1);
    Cotizacion q;
    budget(q, contents({{ids[0], 1}}, priceLists[0].titulo));
    // With the service stopped the quotation gets a negative id, where the first test expects a
    // positive one. The path built from it is still passed on to be opened although no file was
    // fetched, hence the second message after the one for the failed download.
    EXPECT_LT(q.id, 0);
    EXPECT_EQ(prompts.texts(),
              (std::vector<std::string>{"ERROR: No se pudo descargar el presupuesto",
                                        "Archivo no encontrado"}));
    EXPECT_EQ(documents.opened.back(),
              std::filesystem::absolute(budgetDocumentPath(q.id)).lexically_normal());
}
