#include "store/inbox_store.h"
#include "support/store_fixture.h"

class InboxTest : public StoreTest {};

TEST_F(InboxTest, OldestIsTheLowestIdAndDuplicatesAreIgnored) {
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(readOldestNotificacion().notificacion, "");

    EXPECT_TRUE(insertNotificacion(7, 1, "updateItem", 70, "70"));
    EXPECT_TRUE(insertNotificacion(3, 2, "delItem", 30, "30"));
    EXPECT_TRUE(insertNotificacion(5, 3, "updateConfig", 0, "0"));
    EXPECT_TRUE(insertNotificacion(3, 9, "otro", 0, "")); // already there: kept as it was

    const Notificacion oldest = readOldestNotificacion();
    EXPECT_EQ(oldest.id, 3);
    EXPECT_EQ(oldest.fecha, 2);
    EXPECT_EQ(oldest.notificacion, "delItem");
    EXPECT_EQ(oldest.datalong, 30);
    EXPECT_EQ(oldest.datastring, "30");

    EXPECT_TRUE(deleteNotificacion(3));
    EXPECT_EQ(readOldestNotificacion().id, 5);
    EXPECT_TRUE(deleteNotificacion(12345)); // absent: still true
}

TEST_F(InboxTest, DeletingByNameRemovesExactlyThatName) {
    insertNotificacion(1, 0, "ml-nuevaventa", 0, "");
    insertNotificacion(2, 0, "ml-nuevaventa", 0, "");
    insertNotificacion(3, 0, "updateItem", 7, "7");
    deleteNotificacionesByName("ml-nuevaventa");
    deleteNotificacionesByName("nadie");
    EXPECT_EQ(readOldestNotificacion().id, 3);
    EXPECT_TRUE(deleteNotificacion(3));
    EXPECT_EQ(readOldestNotificacion().id, 0);
}

TEST_F(InboxTest, AFailedInsertIsReported) {
    ASSERT_TRUE(execStatement(inboxDb(), "DROP TABLE entrada"));
    EXPECT_FALSE(insertNotificacion(1, 0, "updateItem", 7, "7"));
    EXPECT_EQ(loggedTexts(), (std::vector<std::string>{"ERROR: Fallo de esccritura en DBN\n"}));
}

// The rows waiting are counted as they are written, so that the window reads them without the
// file; a duplicate adds nothing, and opening the inbox counts what it holds.
TEST_F(InboxTest, PendingRowsAreCountedAsTheyAreWritten) {
    const uint64_t receivedBefore = notificacionesRecibidas();
    EXPECT_EQ(pendingNotificaciones(), 0);
    insertNotificacion(1, 0, "ml-nuevaventa", 0, "");
    insertNotificacion(2, 0, "ml-nuevaventa", 0, "");
    insertNotificacion(3, 0, "updateItem", 7, "7");
    insertNotificacion(3, 0, "updateItem", 7, "7");
    insertNotificacion(4, 0, "updateItem", 8, "8");
    EXPECT_EQ(pendingNotificaciones(), 4);
    EXPECT_EQ(notificacionesRecibidas() - receivedBefore, 4u);
    deleteNotificacionesByName("ml-nuevaventa");
    EXPECT_EQ(pendingNotificaciones(), 2);
    deleteNotificacion(3);
    deleteNotificacion(3);
    EXPECT_EQ(pendingNotificaciones(), 1);

    ASSERT_TRUE(openDatabasesIn(dir->path().string()));
    EXPECT_EQ(pendingNotificaciones(), 1);
    // Written behind the count's back: an empty inbox found by the worker sets it right.
    ASSERT_TRUE(execStatement(inboxDb(), "DELETE FROM entrada"));
    EXPECT_EQ(pendingNotificaciones(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(pendingNotificaciones(), 0);
    EXPECT_EQ(notificacionesRecibidas() - receivedBefore, 4u);
}
