// The pending work of a store written by the build from before store versions goes out as it
// would have: the "Sin enviar" quotation and the save in doubt on their next save, the inbox
// rows in their order.
#include "counter/save_quotation.h"
#include "store/inbox_store.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "store/saves_in_doubt.h"
#include "support/counter_fixture.h"
#include "support/store_v1.h"

namespace {

class StoreUpgradeTest : public CounterTest {
  protected:
    void SetUp() override {
        CounterTest::SetUp();
        const auto old = dir->path() / "anterior";
        writeStoreV1(old);
        ASSERT_TRUE(openDatabasesIn(old.string()));
        writeToken(token);
        // The catalogue the service has now, as a counter downloads it after an update.
        ASSERT_TRUE(fetchItems());
        ASSERT_TRUE(fetchTarifas());
        putCatalogue(loadItems());
        putStoredPriceLists();
        uiQueue.clear();
        server->clearRequests();
    }

    // Opened from the list and saved as it is.
    Cotizacion saveAsItIs(int32_t id) {
        Cotizacion q = loadCotizacion(id);
        EXPECT_EQ(q.id, id);
        std::vector<LineQuantity> rows;
        for (const CotizacionItem& line : q.items)
            rows.push_back({line.iditem, line.cant});
        EditorContents c = contents(rows, priceLists[0].titulo);
        c.header.titulo = q.titulo;
        c.header.nombre = q.nombre;
        c.header.numdoc = q.numdoc;
        EXPECT_TRUE(saveQuotation(q, c, deskSeconds, desk()));
        return q;
    }
};

} // namespace

TEST_F(StoreUpgradeTest, UnsentQuotationsAndSavesInDoubtGoOutOnTheirNextSave) {
    for (const int32_t localId : {-3, -2}) {
        SCOPED_TRACE(localId);
        const size_t lines = loadCotizacion(localId).items.size();
        const size_t sends = requestsWith("accion=sendNewCotizacion");
        const Cotizacion saved = saveAsItIs(localId);
        ASSERT_GT(saved.id, 0);
        EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), sends + 1);
        EXPECT_EQ(arraySize(member(demoStore->quotation(saved.id), "items")), lines);
        EXPECT_EQ(loadCotizacion(localId).id, 0);
        EXPECT_FALSE(sentInDoubt(localId));
        EXPECT_EQ(renumbered.back(), std::make_pair(localId, saved.id));
    }
    // The adoption still leads the old local id to the service's copy.
    EXPECT_EQ(adoptedIdOf(-1), 502);
    EXPECT_TRUE(invoiceInDoubt(501));
}

TEST_F(StoreUpgradeTest, TheHalfDoneInboxIsProcessedInItsOrder) {
    while (pendingNotificaciones() > 0 && processNextNotification() == 1 &&
           server->requests().size() < 20) {
    }
    EXPECT_EQ(requestsWith("accion=getItemId&id=2"), 1u);
    EXPECT_EQ(requestsWith("accion=getcotizacionid&id=502"), 1u);
    EXPECT_GE(requestsWith("accion=gettipocobroid"), 1u);
    EXPECT_EQ(count("SELECT count(*) FROM items WHERE id=3"), 0);
    const auto all = server->requests();
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.front().target.find("accion=getItemId&id=2"), std::string::npos);
}
