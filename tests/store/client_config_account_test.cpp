/*
 * Checks what the store keeps about clients, configuration and the account, mostly by writing
 * through the store functions and reading back. Where a test needs a state those functions would
 * not produce, or must see the stored value itself, it goes to the database with SQL. The account
 * is a row in the user table that exists from the start, and its token is protected on writing and
 * unprotected on reading.
 */
#include "store/account_store.h"
#include "store/client_store.h"
#include "store/config_store.h"
#include "support/store_fixture.h"

#include <fstream>
#include <sstream>

class ClientConfigAccountTest : public StoreTest {};

TEST_F(ClientConfigAccountTest, ClientsLoadInByteOrderWithTheirSearchText) {
    upsertCliente(Cliente{.id = 1, .numdoc = "20", .nombre = "Perez", .alias = "Juan"});
    upsertCliente(Cliente{.id = 2, .nombre = "alvarez", .dataextra = "Ñoño"});
    upsertCliente(Cliente{.id = 3, .nombre = "Zapata"});
    upsertCliente(Cliente{.id = 0, .nombre = "sin id"});
    // Gives the existing rows a value that upsertCliente is not asked to write. The next upsert of
    // client 3 must bring it back to 0, which shows that the row is replaced whole and not merged.
    ASSERT_TRUE(execStatement(mainDb(), "UPDATE clientes SET tipocobro=9"));
    upsertCliente(Cliente{.id = 3, .nombre = "Zapata", .direccion = "Río"}); // replaces the row

    const auto clients = loadClientes();
    ASSERT_EQ(clients.size(), 3u);
    // Names sort by byte value, so capitals come before small letters and "Zapata" precedes
    // "alvarez".
    EXPECT_EQ(clients[0].nombre, "Perez");
    EXPECT_EQ(clients[1].nombre, "Zapata");
    EXPECT_EQ(clients[2].nombre, "alvarez");
    // The search text joins alias, name and document number, folded and without separators: "juan"
    // + "perez" + "20". Extra data also goes before the name, as "nono" + "alvarez" shows.
    EXPECT_EQ(clients[0].buscables, "juanperez20");
    EXPECT_EQ(clients[2].buscables, "nonoalvarez");
    EXPECT_EQ(clients[1].direccion, "Río");
    EXPECT_EQ(count("SELECT tipocobro FROM clientes WHERE id=3"), 0);
}

TEST_F(ClientConfigAccountTest, NumberFormatComesFromConfigurationWithDefaults) {
    const NumberFormat empty = loadNumberFormat();
    EXPECT_EQ(empty.numdec, 0);
    EXPECT_EQ(empty.sepmil, "");
    EXPECT_EQ(empty.divisa, "");

    upsertConfig("numdec", "2");
    upsertConfig("sepdec", ",");
    upsertConfig("sepmil", ".");
    upsertConfig("divisa", "$");
    // A second write to the same key replaces the first value, so US$ is what gets read.
    upsertConfig("divisa", "US$");
    const NumberFormat f = loadNumberFormat();
    EXPECT_EQ(f.numdec, 2);
    EXPECT_EQ(f.sepdec, ",");
    EXPECT_EQ(f.sepmil, ".");
    EXPECT_EQ(f.divisa, "US$");
    EXPECT_EQ(readConfig("missing"), "");
}

TEST_F(ClientConfigAccountTest, TheTokenIsStoredProtectedAndNeverInTheClear) {
    EXPECT_EQ(readToken(), "");
    // 0 means the account row is there but has no value yet. A missing row gives -1 instead.
    EXPECT_EQ(readIddinamico(), 0);
    const std::string token = "dG9rZW4rd2l0aC9zbGFzaGVzPQ==";
    writeToken(token);
    writeIddinamico(517);

    EXPECT_EQ(readToken(), token);
    EXPECT_EQ(readIddinamico(), 517);
    // Reads the column directly, because readToken would undo the protection and hide what is
    // really stored.
    Statement raw(mainDb(), "SELECT token FROM user");
    ASSERT_EQ(raw.step(), SQLITE_ROW);
    EXPECT_NE(raw.columnText(0), token);
    EXPECT_TRUE(protection->isProtected(raw.columnText(0)));

    // Nothing of the token in the database files, the WAL included.
    sqlite3_wal_checkpoint_v2(mainDb(), nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    for (const char* file : {"db.db", "db.db-wal"}) {
        std::ifstream in(dir->path() / file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str().find(token), std::string::npos) << file;
    }
}

TEST_F(ClientConfigAccountTest, APlainStoredTokenIsReadAndProtectedAtTheNextWrite) {
    // Written with SQL to get past writeToken, which would have protected it.
    ASSERT_TRUE(execStatement(mainDb(), "UPDATE user SET token='antiguo-en-claro'"));
    EXPECT_EQ(readToken(), "antiguo-en-claro");
    // Reading alone leaves the stored text as it is. It is this write that replaces it with the
    // protected form, while readToken goes on giving the same token.
    writeToken(readToken());
    EXPECT_EQ(count("SELECT count(*) FROM user WHERE token='antiguo-en-claro'"), 0);
    EXPECT_EQ(readToken(), "antiguo-en-claro");
}

TEST_F(ClientConfigAccountTest, WithoutTheAccountRowTheReadsGiveEmptyAndMinusOne) {
    ASSERT_TRUE(execStatement(mainDb(), "DELETE FROM user"));
    EXPECT_EQ(readToken(), "");
    // The token reads as empty both for a new account and for a missing one, so only this value
    // tells the two apart.
    EXPECT_EQ(readIddinamico(), -1);
}
