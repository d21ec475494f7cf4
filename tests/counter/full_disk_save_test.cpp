#include "core/disk_health.h"
#include "counter/save_quotation.h"
#include "store/quotation_store.h"
#include "support/counter_fixture.h"
#include "support/quota_vfs.h"

#include <ctime>

// "Guardar" on a disk with no room left: the store behind a VFS of limited room.
class FullDiskSaveTest : public CounterTest {
  protected:
    void SetUp() override {
        CounterTest::SetUp();
        disk = std::make_unique<QuotaVfs>();
        ASSERT_TRUE(openDatabasesIn(dir->path().string())); // now through the quota
        uiQueue.clear();
    }
    void TearDown() override {
        // Off the quota before it goes: open connections still use it.
        disk->handBackDefault();
        openDatabasesIn(dir->path().string());
        disk.reset();
        CounterTest::TearDown();
    }
    void fillDisk() {
        sqlite3_wal_checkpoint_v2(mainDb(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        disk->setRoom(0);
    }

    std::unique_ptr<QuotaVfs> disk;
};

// The save is not stored: it gives false, so the editor stays open with the work, and the
// person is told plainly why. With room again the same save goes through.
TEST_F(FullDiskSaveTest, ASaveTheDiskCannotTakeKeepsTheWorkAndSaysWhy) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    const std::string told =
        "No hay espacio en el disco para guardar la cotización. Libere espacio y vuelva a "
        "intentar.";
    struct Case {
        const char* name;
        bool online;
    };
    for (const Case& c :
         {Case{"a quotation the service holds", true}, Case{"a new quotation, offline", false}}) {
        SCOPED_TRACE(c.name);
        Cotizacion q;
        Cotizacion opened;
        auto work = contents({{ids[0], 1}}, list.titulo);
        work.opened = &opened;
        const int64_t now = std::time(nullptr);
        if (c.online) {
            ASSERT_TRUE(saveQuotation(q, work, now, desk()));
            ASSERT_GT(q.id, 0);
        } else {
            stopService();
        }
        work.rows = {{ids[0], 1}, {ids[1], 4}};
        refreshed.clear();
        prompts.shown.clear();
        fillDisk();

        EXPECT_FALSE(saveQuotation(q, work, now + 1, desk()));

        EXPECT_EQ(prompts.texts(), std::vector<std::string>{told});
        EXPECT_TRUE(refreshed.empty());
        EXPECT_EQ(loadCotizacion(q.id).items.size(), c.online ? 1u : 0u);
        EXPECT_EQ(q.items.size(), 2u); // the work, as the editor has it
        EXPECT_EQ(diskState(), DiskFull);

        disk->setRoom(QuotaVfs::unlimited);
        prompts.shown.clear();
        EXPECT_TRUE(saveQuotation(q, work, now + 2, desk()));
        EXPECT_TRUE(prompts.texts().empty());
        EXPECT_EQ(loadCotizacion(q.id).items.size(), 2u);
        EXPECT_EQ(diskState(), DiskWrites);
    }
}
