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
