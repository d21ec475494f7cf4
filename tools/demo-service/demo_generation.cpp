// The generated merchant: items, price lists, clients, quotations and settings made up from a
// few word lists, the same for the same seed.
#include "demo_quotation_record.h"
#include "demo_sql.h"
#include "demo_store.h"
#include "json_text.h"

#include "core/activity_log.h"
#include "store/database.h"

#include <ctime>
#include <random>
#include <vector>

namespace {

const char* const nouns[] = {"Tornillo", "Tuerca",   "Arandela", "Mesa",           "Silla",
                             "Lámpara",  "Cable",    "Martillo", "Destornillador", "Pintura",
                             "Caño",     "Llave",    "Taladro",  "Cerámica",       "Ventilador",
                             "Enchufe",  "Canilla",  "Bisagra",  "Cerradura",      "Pegamento",
                             "Estante",  "Escalera", "Manguera", "Pinza",          "Sierra"};
const char* const qualities[] = {"de acero",  "de roble",    "galvanizado", "eléctrico",
                                 "térmico",   "plástico",    "de bronce",   "blanco",
                                 "negro",     "reforzado",   "pequeño",     "grande",
                                 "económico", "profesional", "de aluminio"};
const char* const measures[] = {"3/8",  "10 mm", "2 m", "1 kg", "x4",   "12V",
                                "220V", "N° 8",  "1/2", "25 l", "6 mm", "x100"};
const char* const firstNames[] = {"Juan",  "María",     "José",   "Ana",     "Carlos", "Lucía",
                                  "Jorge", "Sofía",     "Martín", "Valeria", "Diego",  "Camila",
                                  "Raúl",  "Florencia", "Néstor", "Agustina"};
const char* const surnames[] = {
    "Pérez",  "González", "Rodríguez", "Fernández", "López", "Martínez", "García", "Sánchez",
    "Romero", "Álvarez",  "Torres",    "Ruiz",      "Núñez", "Zapata",   "Ibáñez", "Gómez"};
const char* const streets[] = {"San Martín", "Belgrano",       "Rivadavia", "Mitre",
                               "Sarmiento",  "Av. Corrientes", "Moreno",    "Güemes"};

// N is deduced from the array, so a list can grow without a change here. Adding a word does change
// what a given seed produces, since the remainder is taken by the new length.
template <size_t N> const char* pick(const char* const (&words)[N], std::mt19937& rng) {
    return words[rng() % N];
}

// Writes made-up items with a price in each list.
class ItemWriter {
  public:
    // Both statements are prepared once and reused for every item, so the items and prices tables
    // must exist before a writer is made.
    explicit ItemWriter(sqlite3* db)
        : item_(db, "INSERT INTO items (id, codigo, titulo, stock, iva, detalle, buscables, "
                    "barcode, picture, cambio) VALUES (?,?,?,?,?,?,?,?,?,?)"),
          price_(db, "INSERT INTO prices VALUES (?,?,?)") {}

    // Adds one row to items and one to prices for each list. An item takes six numbers from rng
    // however many lists there are, so the number of lists does not alter the titles or stocks of
    // the items after it. cambio is 0 from generate and a fresh sequence number from addItems.
    void write(int64_t id, const std::vector<int64_t>& lists, std::mt19937& rng, int64_t cambio) {
        // The factor of each list relative to the base price, repeating after seven: list 2 gets
        // 0.9, and list 8 gets 1.0 again. List ids must start at 1, since 0 would give the index
        // -1.
        static const double factors[] = {1.0, 0.9, 0.85, 1.15, 1.3, 0.8, 1.05};
        const std::string titulo =
            std::string(pick(nouns, rng)) + " " + pick(qualities, rng) + " " + pick(measures, rng);
        // Derived from the id alone, so item 7 has the code A1007.
        const std::string codigo = "A" + std::to_string(1000 + id);
        char barcode[24];
        // Pads the id to ten digits behind the prefix, 13 characters in all: item 7 gets
        // 7790000000007. The buffer also has room for the longest positive int64_t.
        std::snprintf(barcode, sizeof barcode, "779%010lld", static_cast<long long>(id));
        item_.bindInt64(1, id);
        item_.bind(2, codigo);
        item_.bind(3, titulo);
        item_.bind(4, static_cast<int32_t>(rng() % 500));
        // About one item in four gets 10.5, the others 21.
        item_.bind(5, rng() % 4 == 0 ? 10.5 : 21.0);
        item_.bind(6, "Artículo " + titulo + " de primera calidad.");
        // Column 7 is buscables: it holds the title and the code in the form demoSearchText gives
        // them.
        item_.bind(7, demoSearchText(titulo + " " + codigo));
        item_.bind(8, std::string(barcode));
        item_.bind(9, static_cast<int32_t>(id % 50 != 0)); // a few items have no picture
        item_.bindInt64(10, cambio);
        item_.step();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so
        // without this the next item could not be bound.
        sqlite3_reset(item_.get());
        // From 50.00 to 5049.99 in steps of a cent.
        const double base = 50 + static_cast<double>(rng() % 500000) / 100;
        for (const int64_t list : lists) {
            price_.bindInt64(1, id);
            price_.bindInt64(2, list);
            // Rounded after the factor is applied, so stored prices have whole cents: a base of
            // 100.00 gives 85.00 in list 3.
            price_.bind(3, roundCents(base * factors[(list - 1) % 7]));
            price_.step();
            sqlite3_reset(price_.get());
        }
    }

  private:
    Statement item_;
    Statement price_;
};

} // namespace

// Replaces all the data: every table is dropped and made again, so earlier changes, invoices and
// notifications are gone and the sequence restarts at 0. The order of the steps matters, because
// quotations copy prices and titles from the items written before them.
void DemoStore::generate(const DemoSizes& sizes) {
    std::lock_guard lock(mutex_);
    // The drops come first, with IF EXISTS so that they also work on a new database. The sequence
    // table must hold its single row from the start. AUTOINCREMENT keeps the id of a removed
    // notification from being used again.
    for (const char* sql : {
             "DROP TABLE IF EXISTS items",
             "DROP TABLE IF EXISTS lists",
             "DROP TABLE IF EXISTS prices",
             "DROP TABLE IF EXISTS clients",
             "DROP TABLE IF EXISTS quotations",
             "DROP TABLE IF EXISTS invoices",
             "DROP TABLE IF EXISTS notifications",
             "DROP TABLE IF EXISTS config",
             "DROP TABLE IF EXISTS acknowledged",
             "DROP TABLE IF EXISTS deleted_items",
             "DROP TABLE IF EXISTS sequence",
             "CREATE TABLE items (id INTEGER PRIMARY KEY, codigo TEXT, titulo TEXT, stock "
             "INTEGER, iva REAL, detalle TEXT, buscables TEXT, barcode TEXT, picture INTEGER, "
             "cambio INTEGER DEFAULT 0)",
             "CREATE TABLE lists (id INTEGER PRIMARY KEY, nombre TEXT)",
             "CREATE TABLE prices (iditem INTEGER, idlist INTEGER, precio REAL, PRIMARY KEY "
             "(iditem, idlist))",
             "CREATE TABLE clients (id INTEGER PRIMARY KEY, tiporesponsable TEXT, tipodoc TEXT, "
             "numdoc TEXT, nombre TEXT, direccion TEXT, fecha INTEGER, alias TEXT, dataextra "
             "TEXT)",
             "CREATE TABLE quotations (id INTEGER PRIMARY KEY, record TEXT, header TEXT, "
             "cambiada INTEGER DEFAULT 0)",
             // Every invoice issued, a log: two for one quotation would both stay.
             "CREATE TABLE invoices (id INTEGER PRIMARY KEY, idcotizacion INTEGER, "
             "snfactura TEXT, seq INTEGER)",
             "CREATE INDEX invoices_quotation ON invoices (idcotizacion)",
             "CREATE TABLE notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, notificacion "
             "TEXT, datalong INTEGER, fecha INTEGER, seq INTEGER)",
             "CREATE TABLE acknowledged (id INTEGER PRIMARY KEY, notificacion TEXT, datalong "
             "INTEGER, seq INTEGER, ackseq INTEGER)",
             "CREATE TABLE deleted_items (id INTEGER, seq INTEGER)",
             "CREATE TABLE sequence (n INTEGER)",
             "INSERT INTO sequence VALUES (0)",
             "CREATE TABLE config (var TEXT PRIMARY KEY, value TEXT)",
         })
        exec(sql);

    // One generator serves items, clients and quotations in turn, so another number of items also
    // changes the clients and quotations that the same seed yields.
    std::mt19937 rng(sizes.seed);
    // Outside a transaction SQLite would commit every insert by itself, which is slow for a large
    // catalogue. The blocks below let their statements end before the transaction does.
    DemoTransaction transaction(db_);
    {
        ItemWriter writer(db_);
        // The ids run from 1 without gaps and are needed for the prices, so they are made before
        // the rows of the lists table are written.
        std::vector<int64_t> lists;
        for (int list = 1; list <= sizes.priceLists; ++list)
            lists.push_back(list);
        for (int id = 1; id <= sizes.items; ++id)
            writer.write(id, lists, rng, 0);
        Statement list(db_, "INSERT INTO lists VALUES (?,?)");
        const char* const listNames[] = {"Lista General", "Mayorista", "Distribuidor", "Tarjeta",
                                         "Cuotas",        "Especial",  "Promoción"};
        // The names repeat after seven, with the id added to keep them apart: list 1 is "Lista
        // General" and list 8 is "Lista General 8".
        for (int id = 1; id <= sizes.priceLists; ++id) {
            list.bind(1, static_cast<int32_t>(id));
            list.bind(2, std::string(listNames[(id - 1) % 7]) +
                             (id > 7 ? " " + std::to_string(id) : std::string()));
            list.step();
            sqlite3_reset(list.get());
        }
    }
    {
        Statement client(db_, "INSERT INTO clients VALUES (?,?,?,?,?,?,?,?,?)");
        for (int id = 1; id <= sizes.clients; ++id) {
            // About one client in three is a company. The choice sets tiporesponsable, tipodoc,
            // the range of numdoc and the form of the name together, so these fields agree with
            // each other.
            const bool company = rng() % 3 == 0;
            // Drawn for companies too: the name of a company uses only the surname, but the alias
            // starts with letters of the first name.
            const std::string first = pick(firstNames, rng);
            const std::string last = pick(surnames, rng);
            client.bind(1, static_cast<int32_t>(id));
            client.bind(2, std::string(company ? "1" : "5"));
            client.bind(3, std::string(company ? "80" : "96"));
            // Client 3 gets 30500000003 as a company and 20000021 as a person. The LL suffix makes
            // the sum 64 bits wide, which the company numbers need.
            client.bind(4, std::to_string(company ? 30500000000LL + id : 20000000LL + id * 7));
            client.bind(5, company ? last + " Hnos. S.A." : first + " " + last);
            client.bind(6, std::string(pick(streets, rng)) + " " + std::to_string(rng() % 3000));
            // Counted from a fixed moment and not from the clock, so it is the same in every run.
            client.bind(7, static_cast<int32_t>(1700000000 + id));
            client.bind(8, std::string(cutUtf8(first, 3)) + std::to_string(id));
            client.bind(9, id % 5 == 0 ? std::string("Entrega por la tarde") : std::string());
            client.step();
            sqlite3_reset(client.get());
        }
    }
    {
        Statement quotation(db_, "INSERT INTO quotations (id, record, header) VALUES (?,?,?)");
        // Finds the price of an item in one list together with its title, code and iva; it is
        // prepared once and reused for every line.
        Statement priceOf(db_, "SELECT precio, titulo, codigo, iva FROM prices JOIN items ON "
                               "items.id=iditem WHERE iditem=? AND idlist=?");
        // Quotation dates follow the clock, so they differ between runs even with the same seed.
        const int64_t now = std::time(nullptr);
        for (int id = 1; id <= sizes.quotations; ++id) {
            Json::Value header(Json::objectValue);
            // Without price lists the choice is 0, which also avoids a remainder by zero.
            const int list =
                sizes.priceLists > 0 ? 1 + static_cast<int>(rng() % sizes.priceLists) : 0;
            header["titulo"] = "Presupuesto " + std::to_string(id);
            header["nombre"] = std::string(pick(firstNames, rng)) + " " + pick(surnames, rng);
            header["numdoc"] = std::to_string(20000000 + id);
            header["tipodoc"] = "96";
            header["tiporesponsable"] = "5";
            header["direccion"] =
                std::string(pick(streets, rng)) + " " + std::to_string(rng() % 3000);
            header["dataextra"] = "";
            // Keeps the list from which the line prices below are taken.
            header["tipocobro"] = list;
            header["reserva"] = 0;
            // A generated quotation starts without an invoice, and the invoices table is left
            // empty.
            header["idfactura"] = 0;
            header["snfactura"] = "";
            Json::Value lines(Json::arrayValue);
            // Three to seven lines, or none when there are no items, since the remainder by
            // sizes.items below needs at least one.
            const int count = sizes.items > 0 ? 3 + static_cast<int>(rng() % 5) : 0;
            for (int l = 0; l < count; ++l) {
                // Each line draws its item independently, so the same item can appear on two
                // lines.
                const int itemId = 1 + static_cast<int>(rng() % sizes.items);
                priceOf.bind(1, static_cast<int32_t>(itemId));
                priceOf.bind(2, static_cast<int32_t>(list));
                // Every generated item has a price in every generated list, so a row is missing
                // only when there are no lists; the quotation then has no lines. Price, title,
                // code and iva are copied into the line, so later changes to the item do not reach
                // it.
                if (priceOf.step() == SQLITE_ROW) {
                    Json::Value line(Json::objectValue);
                    line["iditem"] = itemId;
                    line["cant"] = 1 + static_cast<int>(rng() % 4);
                    line["preciou"] = priceOf.columnDouble(0);
                    line["titulo"] = priceOf.columnText(1);
                    line["codigo"] = priceOf.columnText(2);
                    line["ivap"] = priceOf.columnDouble(3);
                    lines.append(line);
                }
                // Needed whether or not a row was found, before the next line binds again.
                sqlite3_reset(priceOf.get());
            }
            // The last quotation is dated now and each earlier one an hour before the next: of
            // 100, number 98 is two hours old. The cast comes before the multiplication, so the
            // product is 64 bits wide.
            const int64_t fecha = now - static_cast<int64_t>(sizes.quotations - id) * 3600;
            const Json::Value record = quotationRecord(id, fecha, header, lines);
            quotation.bind(1, static_cast<int32_t>(id));
            quotation.bind(2, toJsonText(record));
            // The header text is made from the same record that is stored whole beside it, so the
            // two columns start out in agreement.
            quotation.bind(3, headerText(record));
            quotation.step();
            sqlite3_reset(quotation.get());
        }
    }
    for (const auto& [var, value] : {std::pair{"numdec", "2"},
                                     {"sepdec", ","},
                                     {"sepmil", "."},
                                     {"divisa", "$"},
                                     {"empresa", "Ferretería Demo"}}) {
        // Prepared anew for each setting, so no reset is needed. A plain INSERT is enough because
        // the table was just created and no var occurs twice.
        Statement config(db_, "INSERT INTO config VALUES (?,?)");
        config.bind(1, std::string(var));
        config.bind(2, std::string(value));
        config.step();
    }
}

// Adds count items with consecutive ids, priced in every list that exists now, and returns the ids
// in order; a count of 0 gives an empty vector. Unlike the items from generate, each one gets a
// sequence number and an "updateItem" notification.
std::vector<int64_t> DemoStore::addItems(int64_t count) {
    std::lock_guard lock(mutex_);
    DemoTransaction transaction(db_);
    std::vector<int64_t> lists;
    {
        Statement rows(db_, "SELECT id FROM lists ORDER BY id");
        while (rows.step() == SQLITE_ROW)
            lists.push_back(rows.columnInt64(0));
    }
    int64_t next = 1;
    {
        // Past every id ever used: a deleted item's id is not given again.
        Statement last(db_, "SELECT MAX(m) FROM (SELECT MAX(id) AS m FROM items UNION ALL "
                            "SELECT MAX(id) FROM deleted_items)");
        // MAX skips nulls, so an empty deleted_items does no harm: with items up to 120 and a
        // deleted 125, the next id is 126. When both tables are empty the query still returns a
        // row, whose null SQLite reads as 0, giving 1.
        if (last.step() == SQLITE_ROW)
            next = last.columnInt64(0) + 1;
    }
    std::vector<int64_t> ids;
    ItemWriter writer(db_);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t id = next + i;
        // Each item has its own generator seeded from its id, so its title, stock and base price
        // do not depend on the seed of generate or on how many items are added at once. Two calls
        // for one item each make the same items as one call for two.
        std::mt19937 rng(static_cast<uint32_t>(id * 2654435761u));
        writer.write(id, lists, rng, nextSequence());
        queueNotificationLocked("updateItem", id);
        ids.push_back(id);
    }
    return ids;
}
