/*
 * Moves client records between the service's JSON and the clientes table of the main database. A
 * record parsed from JSON is written with one upsert; loading reads the whole table back, sorted
 * by name, and builds the search text of each record on the way. No function here touches
 * clientList, so a stored client shows up in it only after other code refreshes the list.
 */
#include "store/client_store.h"

#include "core/activity_log.h"
#include "core/process_exit.h"
#include "search/search_text.h"
#include "store/database.h"
#include "store/json_read.h"

#include <cstdio>

std::vector<Cliente> clientList;

namespace {
// tipocobro is a literal 0, so replacing an existing row resets that column too. The nine
// placeholders follow the column order, and the bind calls in upsertCliente must keep to it.
const char* const upsertSql =
    "INSERT OR REPLACE INTO clientes "
    "(id,fecha,tiporesponsable,tipodoc,numdoc,nombre,direccion,alias,dataextra,tipocobro) "
    "VALUES (?,?,?,?,?,?,?,?,?,0);";
}

// buscables is not filled here; loadClientes builds it from the stored fields.
Cliente clienteFromJson(const Json::Value& json) {
    Cliente c;
    c.id = readNumber(json, "id");
    c.tiporesponsable = readText(json, "tiporesponsable");
    c.tipodoc = readText(json, "tipodoc");
    c.numdoc = readText(json, "numdoc");
    c.nombre = readText(json, "nombre");
    c.direccion = readText(json, "direccion");
    c.fecha = readNumber(json, "fecha");
    c.alias = readText(json, "alias");
    c.dataextra = readText(json, "dataextra");
    return c;
}

void upsertCliente(const Cliente& c) {
    if (c.id == 0)
        return; // an answer without a client
    // The compiled statement stays in this thread's connection cache under its SQL text. Leaving
    // the function resets it and clears its bindings, which readies it for the next client.
    CachedStatement statement(mainDb(), upsertSql);
    statement.bind(1, c.id);
    statement.bind(2, c.fecha);
    statement.bind(3, c.tiporesponsable);
    statement.bind(4, c.tipodoc);
    statement.bind(5, c.numdoc);
    statement.bind(6, c.nombre);
    statement.bind(7, c.direccion);
    statement.bind(8, c.alias);
    statement.bind(9, c.dataextra);
    // step() gives SQLITE_MISUSE when the SQL did not compile, so this one test covers a failed
    // prepare as well as a failed write.
    if (statement.step() != SQLITE_DONE) {
        std::printf("Failed to prepare statement: %s %s\n", upsertSql, sqlite3_errmsg(mainDb()));
        logMessage("ERROR: Fallo de escritura en DB\n");
    }
}

std::vector<Cliente> loadClientes() {
    Statement statement(mainDb(), "SELECT * FROM clientes ORDER BY nombre");
    if (!statement.ok()) {
        exitWithReason(0,
                       std::string("No se pueden leer los clientes: ") + sqlite3_errmsg(mainDb()));
    }
    sqlite3_stmt* s = statement.get();
    // SELECT * leaves the column order to the table, so positions are looked up by name, once
    // before the loop. A missing column gives -1, which reads as zero or empty text in each row.
    const int id = columnIndex(s, "id");
    const int fecha = columnIndex(s, "fecha");
    const int tiporesponsable = columnIndex(s, "tiporesponsable");
    const int tipodoc = columnIndex(s, "tipodoc");
    const int numdoc = columnIndex(s, "numdoc");
    const int nombre = columnIndex(s, "nombre");
    const int direccion = columnIndex(s, "direccion");
    const int alias = columnIndex(s, "alias");
    const int dataextra = columnIndex(s, "dataextra");

    std::vector<Cliente> clients;
    while (statement.step() == SQLITE_ROW) {
        Cliente c;
        c.id = statement.columnInt(id);
        c.fecha = statement.columnInt(fecha);
        c.tiporesponsable = statement.columnText(tiporesponsable);
        c.tipodoc = statement.columnText(tipodoc);
        c.numdoc = statement.columnText(numdoc);
        c.nombre = statement.columnText(nombre);
        c.direccion = statement.columnText(direccion);
        c.alias = statement.columnText(alias);
        c.dataextra = statement.columnText(dataextra);
        // Derived, not read from the table: the five fields are joined in this order and then
        // normalized, so a change to one of them calls for building it again.
        c.buscables =
            normalizeSearchText(c.dataextra + c.alias + c.direccion + c.nombre + c.numdoc);
        clients.push_back(std::move(c));
    }
    return clients;
}
