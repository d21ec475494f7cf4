#include "demo_store.h"

#include "json_text.h"

#include "core/activity_log.h"
#include "search/search_text.h"
#include "store/database.h"
#include "store/json_read.h"

#include <json/reader.h>
#include <json/writer.h>

#include <ctime>
#include <memory>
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

template <size_t N> const char* pick(const char* const (&words)[N], std::mt19937& rng) {
    return words[rng() % N];
}

double roundCents(double x) {
    return static_cast<double>(static_cast<int64_t>(x * 100 + 0.5)) / 100;
}

class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) {
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~Transaction() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

  private:
    sqlite3* db_;
};

// The quotation record as the service sends it, header and lines.
Json::Value quotationRecord(int64_t id, int64_t fecha, const Json::Value& header,
                            const Json::Value& lines) {
    Json::Value q = header;
    q["idcotizacion"] = static_cast<Json::Int64>(id);
    q["fecha"] = static_cast<Json::Int64>(fecha);
    double importe = 0;
    int64_t units = 0;
    for (const auto& line : lines) {
        importe += readNumber64(line, "cant") * readReal(line, "preciou");
        units += readNumber64(line, "cant");
    }
    q["importe"] = roundCents(importe);
    q["nitems"] = static_cast<Json::Int64>(units);
    q["lineas"] = static_cast<Json::UInt>(lines.size());
    q["items"] = lines;
    return q;
}

// A list entry: the record without its lines.
std::string headerText(Json::Value record) {
    record.removeMember("items");
    return toJsonText(record);
}

Json::Value fromText(const std::string& text) {
    return parseJsonText(text).value_or(Json::Value());
}

} // namespace

std::string demoSearchText(const std::string& text) {
    std::string out = "*";
    for (const auto& word : splitSearchWords(normalizeSearchText(text)))
        out += word + "*";
    return out;
}

DemoStore::DemoStore(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
}

DemoStore::~DemoStore() {
    sqlite3_close_v2(db_);
}

void DemoStore::exec(const char* sql) {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

void DemoStore::generate(const DemoSizes& sizes) {
    std::lock_guard lock(mutex_);
    for (const char* sql : {
             "DROP TABLE IF EXISTS items",
             "DROP TABLE IF EXISTS lists",
             "DROP TABLE IF EXISTS prices",
             "DROP TABLE IF EXISTS clients",
             "DROP TABLE IF EXISTS quotations",
             "DROP TABLE IF EXISTS invoices",
             "DROP TABLE IF EXISTS notifications",
             "DROP TABLE IF EXISTS config",
             "CREATE TABLE items (id INTEGER PRIMARY KEY, codigo TEXT, titulo TEXT, stock "
             "INTEGER, iva REAL, detalle TEXT, buscables TEXT, barcode TEXT, picture INTEGER)",
             "CREATE TABLE lists (id INTEGER PRIMARY KEY, nombre TEXT)",
             "CREATE TABLE prices (iditem INTEGER, idlist INTEGER, precio REAL, PRIMARY KEY "
             "(iditem, idlist))",
             "CREATE TABLE clients (id INTEGER PRIMARY KEY, tiporesponsable TEXT, tipodoc TEXT, "
             "numdoc TEXT, nombre TEXT, direccion TEXT, fecha INTEGER, alias TEXT, dataextra "
             "TEXT)",
             "CREATE TABLE quotations (id INTEGER PRIMARY KEY, record TEXT, header TEXT)",
             "CREATE TABLE invoices (id INTEGER PRIMARY KEY, idcotizacion INTEGER UNIQUE, "
             "snfactura TEXT)",
             "CREATE TABLE notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, notificacion "
             "TEXT, datalong INTEGER, fecha INTEGER)",
             "CREATE TABLE config (var TEXT PRIMARY KEY, value TEXT)",
         })
        exec(sql);

    std::mt19937 rng(sizes.seed);
    Transaction transaction(db_);
    {
        Statement item(db_, "INSERT INTO items VALUES (?,?,?,?,?,?,?,?,?)");
        Statement price(db_, "INSERT INTO prices VALUES (?,?,?)");
        const double factors[] = {1.0, 0.9, 0.85, 1.15, 1.3, 0.8, 1.05};
        for (int id = 1; id <= sizes.items; ++id) {
            const std::string titulo = std::string(pick(nouns, rng)) + " " + pick(qualities, rng) +
                                       " " + pick(measures, rng);
            const std::string codigo = "A" + std::to_string(1000 + id);
            char barcode[16];
            std::snprintf(barcode, sizeof barcode, "779%010d", id);
            item.bind(1, static_cast<int32_t>(id));
            item.bind(2, codigo);
            item.bind(3, titulo);
            item.bind(4, static_cast<int32_t>(rng() % 500));
            item.bind(5, rng() % 4 == 0 ? 10.5 : 21.0);
            item.bind(6, "Artículo " + titulo + " de primera calidad.");
            item.bind(7, demoSearchText(titulo + " " + codigo));
            item.bind(8, std::string(barcode));
            item.bind(9, static_cast<int32_t>(id % 50 != 0)); // a few items have no picture
            item.step();
            sqlite3_reset(item.get());
            const double base = 50 + static_cast<double>(rng() % 500000) / 100;
            for (int list = 1; list <= sizes.priceLists; ++list) {
                price.bind(1, static_cast<int32_t>(id));
                price.bind(2, static_cast<int32_t>(list));
                price.bind(3, roundCents(base * factors[(list - 1) % 7]));
                price.step();
                sqlite3_reset(price.get());
            }
        }
        Statement list(db_, "INSERT INTO lists VALUES (?,?)");
        const char* const listNames[] = {"Lista General", "Mayorista", "Distribuidor", "Tarjeta",
                                         "Cuotas",        "Especial",  "Promoción"};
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
            const bool company = rng() % 3 == 0;
            const std::string first = pick(firstNames, rng);
            const std::string last = pick(surnames, rng);
            client.bind(1, static_cast<int32_t>(id));
            client.bind(2, std::string(company ? "1" : "5"));
            client.bind(3, std::string(company ? "80" : "96"));
            client.bind(4, std::to_string(company ? 30500000000LL + id : 20000000LL + id * 7));
            client.bind(5, company ? last + " Hnos. S.A." : first + " " + last);
            client.bind(6, std::string(pick(streets, rng)) + " " + std::to_string(rng() % 3000));
            client.bind(7, static_cast<int32_t>(1700000000 + id));
            client.bind(8, std::string(cutUtf8(first, 3)) + std::to_string(id));
            client.bind(9, id % 5 == 0 ? std::string("Entrega por la tarde") : std::string());
            client.step();
            sqlite3_reset(client.get());
        }
    }
    {
        Statement quotation(db_, "INSERT INTO quotations VALUES (?,?,?)");
        Statement priceOf(db_, "SELECT precio, titulo, codigo, iva FROM prices JOIN items ON "
                               "items.id=iditem WHERE iditem=? AND idlist=?");
        const int64_t now = std::time(nullptr);
        for (int id = 1; id <= sizes.quotations; ++id) {
            Json::Value header(Json::objectValue);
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
            header["tipocobro"] = list;
            header["reserva"] = 0;
            header["idfactura"] = 0;
            header["snfactura"] = "";
            Json::Value lines(Json::arrayValue);
            const int count = sizes.items > 0 ? 3 + static_cast<int>(rng() % 5) : 0;
            for (int l = 0; l < count; ++l) {
                const int itemId = 1 + static_cast<int>(rng() % sizes.items);
                priceOf.bind(1, static_cast<int32_t>(itemId));
                priceOf.bind(2, static_cast<int32_t>(list));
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
                sqlite3_reset(priceOf.get());
            }
            const int64_t fecha = now - static_cast<int64_t>(sizes.quotations - id) * 3600;
            const Json::Value record = quotationRecord(id, fecha, header, lines);
            quotation.bind(1, static_cast<int32_t>(id));
            quotation.bind(2, toJsonText(record));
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
        Statement config(db_, "INSERT INTO config VALUES (?,?)");
        config.bind(1, std::string(var));
        config.bind(2, std::string(value));
        config.step();
    }
}

Json::Value DemoStore::itemJson(sqlite3_stmt* row) {
    Json::Value item(Json::objectValue);
    item["id"] = sqlite3_column_int(row, 0);
    item["codigo"] = columnString(row, 1);
    item["titulo"] = columnString(row, 2);
    item["stock"] = sqlite3_column_int(row, 3);
    item["iva"] = sqlite3_column_double(row, 4);
    item["detalle"] = columnString(row, 5);
    item["buscables"] = columnString(row, 6);
    item["barcode"] = columnString(row, 7);
    return item;
}

std::string DemoStore::itemsJson() {
    std::string out = "[";
    for (int64_t last = 0; (last = appendItemsJson(last, 10000, out)) != 0;) {
    }
    return out + "]";
}

int64_t DemoStore::appendItemsJson(int64_t afterId, int limit, std::string& out) {
    std::lock_guard lock(mutex_);
    Statement rows(db_, "SELECT id, codigo, titulo, stock, iva, detalle, buscables, barcode FROM "
                        "items WHERE id > ? ORDER BY id LIMIT ?");
    rows.bindInt64(1, afterId);
    rows.bindInt64(2, limit);
    int64_t last = 0;
    while (rows.step() == SQLITE_ROW) {
        out += afterId == 0 && last == 0 ? "{" : ",{";
        last = rows.columnInt64(0);
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(last));
        for (const auto& [key, column] : {std::pair{"codigo", 1}, {"titulo", 2}}) {
            out += ',';
            appendJsonKey(out, key);
            appendJsonString(out, rows.columnText(column));
        }
        out += ',';
        appendJsonKey(out, "stock");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(3)));
        out += ',';
        appendJsonKey(out, "iva");
        appendJsonNumber(out, rows.columnDouble(4));
        for (const auto& [key, column] :
             {std::pair{"detalle", 5}, {"buscables", 6}, {"barcode", 7}}) {
            out += ',';
            appendJsonKey(out, key);
            appendJsonString(out, rows.columnText(column));
        }
        out += '}';
    }
    return last;
}

Json::Value DemoStore::itemWithPrices(int64_t id) {
    std::lock_guard lock(mutex_);
    Json::Value answer(Json::objectValue);
    Statement row(db_, "SELECT * FROM items WHERE id=?");
    row.bindInt64(1, id);
    if (row.step() == SQLITE_ROW)
        answer["item"] = itemJson(row.get());
    Json::Value prices(Json::arrayValue);
    Statement price(db_, "SELECT idlist, precio FROM prices WHERE iditem=? ORDER BY idlist");
    price.bindInt64(1, id);
    while (price.step() == SQLITE_ROW) {
        Json::Value p(Json::objectValue);
        p["idtc"] = price.columnInt(0);
        p["precio"] = price.columnDouble(1);
        prices.append(p);
    }
    answer["precios"] = prices;
    return answer;
}

bool DemoStore::itemHasPicture(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement row(db_, "SELECT picture FROM items WHERE id=?");
    row.bindInt64(1, id);
    return row.step() == SQLITE_ROW && row.columnInt(0) != 0;
}

bool DemoStore::itemExists(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement row(db_, "SELECT 1 FROM items WHERE id=?");
    row.bindInt64(1, id);
    return row.step() == SQLITE_ROW;
}

Json::Value DemoStore::priceLists() {
    std::lock_guard lock(mutex_);
    Json::Value lists(Json::arrayValue);
    Statement rows(db_, "SELECT id, nombre FROM lists ORDER BY id");
    while (rows.step() == SQLITE_ROW) {
        Json::Value l(Json::objectValue);
        l["id"] = rows.columnInt(0);
        l["nombre"] = rows.columnText(1);
        lists.append(l);
    }
    return lists;
}

std::string DemoStore::listPricesJson(int64_t listId) {
    std::string out = "[";
    for (int64_t last = 0; (last = appendListPricesJson(listId, last, 10000, out)) != 0;) {
    }
    return out + "]";
}

int64_t DemoStore::appendListPricesJson(int64_t listId, int64_t afterItemId, int limit,
                                        std::string& out) {
    std::lock_guard lock(mutex_);
    Statement rows(db_, "SELECT iditem, precio FROM prices WHERE idlist=? AND iditem > ? ORDER BY "
                        "iditem LIMIT ?");
    rows.bindInt64(1, listId);
    rows.bindInt64(2, afterItemId);
    rows.bindInt64(3, limit);
    int64_t last = 0;
    while (rows.step() == SQLITE_ROW) {
        out += afterItemId == 0 && last == 0 ? "{" : ",{";
        last = rows.columnInt64(0);
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(last));
        out += ',';
        appendJsonKey(out, "precio");
        appendJsonNumber(out, rows.columnDouble(1));
        out += '}';
    }
    return last;
}

std::string DemoStore::clientsJson(std::optional<int64_t> id) {
    std::lock_guard lock(mutex_);
    std::string out = "{\"clientes\":[";
    Statement rows(db_,
                   id ? "SELECT * FROM clients WHERE id=?" : "SELECT * FROM clients ORDER BY id");
    if (id)
        rows.bindInt64(1, *id);
    bool first = true;
    while (rows.step() == SQLITE_ROW) {
        out += first ? "{" : ",{";
        first = false;
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(0)));
        const std::pair<const char*, int> texts[] = {
            {"tiporesponsable", 1}, {"tipodoc", 2}, {"numdoc", 3},   {"nombre", 4},
            {"direccion", 5},       {"alias", 7},   {"dataextra", 8}};
        for (const auto& [key, column] : texts) {
            out += ',';
            appendJsonKey(out, key);
            appendJsonString(out, rows.columnText(column));
        }
        out += ',';
        appendJsonKey(out, "fecha");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(6)));
        out += '}';
    }
    return out + "]}";
}

Json::Value DemoStore::config() {
    std::lock_guard lock(mutex_);
    Json::Value list(Json::arrayValue);
    Statement rows(db_, "SELECT var, value FROM config ORDER BY var");
    while (rows.step() == SQLITE_ROW) {
        Json::Value c(Json::objectValue);
        c["var"] = rows.columnText(0);
        c["value"] = rows.columnText(1);
        list.append(c);
    }
    Json::Value answer(Json::objectValue);
    answer["config"] = list;
    return answer;
}

std::string DemoStore::quotationListJson() {
    std::lock_guard lock(mutex_);
    std::string out = "[";
    Statement rows(db_, "SELECT header FROM quotations ORDER BY id");
    bool first = true;
    while (rows.step() == SQLITE_ROW) {
        if (!first)
            out += ',';
        first = false;
        out += rows.columnText(0);
    }
    return out + "]";
}

Json::Value DemoStore::quotation(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement row(db_, "SELECT record FROM quotations WHERE id=?");
    row.bindInt64(1, id);
    return row.step() == SQLITE_ROW ? fromText(row.columnText(0)) : Json::Value();
}

int64_t DemoStore::storeSentQuotation(const Json::Value& sent, int64_t id) {
    std::lock_guard lock(mutex_);
    if (id <= 0) {
        Statement next(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM quotations");
        next.step();
        id = next.columnInt64(0);
    }
    Json::Value header(Json::objectValue);
    for (const char* key :
         {"titulo", "nombre", "numdoc", "tipodoc", "tiporesponsable", "direccion"})
        header[key] = readText(sent, key);
    header["dataextra"] = readText(sent, "dataExtra");
    header["tipocobro"] = readNumber(sent, "tipocobro");
    header["reserva"] = readNumber(sent, "reserva");
    header["idfactura"] = 0;
    header["snfactura"] = "";
    {
        Statement invoice(db_, "SELECT id, snfactura FROM invoices WHERE idcotizacion=?");
        invoice.bindInt64(1, id);
        if (invoice.step() == SQLITE_ROW) {
            header["idfactura"] = invoice.columnInt(0);
            header["snfactura"] = invoice.columnText(1);
        }
    }
    Json::Value lines(Json::arrayValue);
    const Json::Value& items = member(sent, "items");
    for (Json::ArrayIndex i = 0; i < arraySize(items); ++i) {
        Json::Value line(Json::objectValue);
        line["iditem"] = readNumber(items[i], "iditem");
        line["cant"] = readNumber(items[i], "cant");
        line["preciou"] = readReal(items[i], "preciou");
        line["ivap"] = readReal(items[i], "ivap");
        line["titulo"] = readText(items[i], "titulo");
        Statement code(db_, "SELECT codigo FROM items WHERE id=?");
        code.bind(1, readNumber(items[i], "iditem"));
        line["codigo"] = code.step() == SQLITE_ROW ? code.columnText(0) : std::string();
        lines.append(line);
    }
    const int64_t fecha =
        readNumber64(sent, "fecha") ? readNumber64(sent, "fecha") : std::time(nullptr);
    const Json::Value record = quotationRecord(id, fecha, header, lines);
    Statement store(db_, "INSERT OR REPLACE INTO quotations VALUES (?,?,?)");
    store.bindInt64(1, id);
    store.bind(2, toJsonText(record));
    store.bind(3, headerText(record));
    store.step();
    return id;
}

bool DemoStore::addQuotationLine(int64_t id) {
    Json::Value sent = quotation(id);
    if (!sent.isObject())
        return false;
    int64_t itemId = 0;
    {
        std::lock_guard lock(mutex_);
        std::string held = "0";
        for (const auto& line : member(sent, "items"))
            held += "," + std::to_string(readNumber64(line, "iditem"));
        Statement next(db_,
                       "SELECT id FROM items WHERE id NOT IN (" + held + ") ORDER BY id LIMIT 1");
        if (next.step() != SQLITE_ROW)
            return false;
        itemId = next.columnInt64(0);
    }
    Json::Value line(Json::objectValue);
    line["iditem"] = static_cast<Json::Int64>(itemId);
    line["cant"] = 1;
    line["preciou"] = 100.0;
    line["ivap"] = 21.0;
    line["titulo"] = "Agregado en otro mostrador";
    sent["items"].append(line);
    sent["dataExtra"] = readText(sent, "dataextra");
    storeSentQuotation(sent, id);
    return true;
}

Json::Value DemoStore::invoice(int64_t quotationId) {
    Json::Value q = quotation(quotationId);
    std::lock_guard lock(mutex_);
    Json::Value answer(Json::objectValue);
    answer["id"] = 0;
    if (!q.isObject()) {
        answer["error"] = "La cotización no existe en el servidor";
        return answer;
    }
    if (arraySize(member(q, "items")) == 0) {
        answer["error"] = "La cotización no tiene items";
        return answer;
    }
    for (const auto& line : q["items"]) {
        if (readReal(line, "preciou") <= 0) {
            answer["error"] = "Hay items con precio 0: " + readText(line, "titulo");
            return answer;
        }
    }
    Statement existing(db_, "SELECT id, snfactura FROM invoices WHERE idcotizacion=?");
    existing.bindInt64(1, quotationId);
    if (existing.step() != SQLITE_ROW) {
        Statement next(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM invoices");
        next.step();
        const int64_t invoiceId = next.columnInt64(0);
        char number[32];
        std::snprintf(number, sizeof number, "0001-%08lld", static_cast<long long>(invoiceId));
        Statement insert(db_, "INSERT INTO invoices VALUES (?,?,?)");
        insert.bindInt64(1, invoiceId);
        insert.bindInt64(2, quotationId);
        insert.bind(3, std::string(number));
        insert.step();
        q["idfactura"] = static_cast<Json::Int64>(invoiceId);
        q["snfactura"] = number;
        Statement update(db_, "UPDATE quotations SET record=?, header=? WHERE id=?");
        update.bind(1, toJsonText(q));
        update.bind(2, headerText(q));
        update.bindInt64(3, quotationId);
        update.step();
        answer["id"] = static_cast<Json::Int64>(invoiceId);
        answer["snfactura"] = number;
        return answer;
    }
    answer["id"] = existing.columnInt(0);
    answer["snfactura"] = existing.columnText(1);
    return answer;
}

Json::Value DemoStore::invoicedQuotation(int64_t invoiceId, std::string& snfactura) {
    int64_t quotationId = 0;
    {
        std::lock_guard lock(mutex_);
        Statement row(db_, "SELECT idcotizacion, snfactura FROM invoices WHERE id=?");
        row.bindInt64(1, invoiceId);
        if (row.step() != SQLITE_ROW)
            return Json::Value();
        quotationId = row.columnInt64(0);
        snfactura = row.columnText(1);
    }
    return quotation(quotationId);
}

Json::Value DemoStore::pendingNotifications() {
    std::lock_guard lock(mutex_);
    Json::Value list(Json::arrayValue);
    Statement rows(db_, "SELECT id, notificacion, datalong, fecha FROM notifications ORDER BY id");
    while (rows.step() == SQLITE_ROW) {
        Json::Value n(Json::objectValue);
        n["id"] = rows.columnInt(0);
        n["notificacion"] = rows.columnText(1);
        n["datalong"] = static_cast<Json::Int64>(rows.columnInt64(2));
        n["fecha"] = static_cast<Json::Int64>(rows.columnInt64(3));
        list.append(n);
    }
    return list;
}

int64_t DemoStore::queueNotification(const std::string& name, int64_t datalong) {
    std::lock_guard lock(mutex_);
    Statement insert(db_,
                     "INSERT INTO notifications (notificacion, datalong, fecha) VALUES (?,?,?)");
    insert.bind(1, name);
    insert.bindInt64(2, datalong);
    insert.bindInt64(3, std::time(nullptr));
    insert.step();
    return sqlite3_last_insert_rowid(db_);
}

void DemoStore::deleteNotification(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement remove(db_, "DELETE FROM notifications WHERE id=?");
    remove.bindInt64(1, id);
    remove.step();
}

bool DemoStore::changeItem(int64_t id, const std::optional<std::string>& titulo,
                           const std::optional<int64_t>& stock,
                           const std::optional<int64_t>& listId,
                           const std::optional<double>& precio) {
    if (!itemExists(id))
        return false;
    {
        std::lock_guard lock(mutex_);
        if (titulo) {
            Statement update(db_, "UPDATE items SET titulo=?, buscables=? WHERE id=?");
            update.bind(1, *titulo);
            update.bind(2, demoSearchText(*titulo));
            update.bindInt64(3, id);
            update.step();
        }
        if (stock) {
            Statement update(db_, "UPDATE items SET stock=? WHERE id=?");
            update.bindInt64(1, *stock);
            update.bindInt64(2, id);
            update.step();
        }
        if (precio) {
            Statement update(db_, "INSERT OR REPLACE INTO prices VALUES (?,?,?)");
            update.bindInt64(1, id);
            update.bindInt64(2, listId.value_or(1));
            update.bind(3, *precio);
            update.step();
        }
    }
    queueNotification("updateItem", id);
    return true;
}

int64_t DemoStore::changeItems(int64_t firstId, int64_t count) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    std::vector<int64_t> changed;
    {
        Statement ids(db_, "SELECT id FROM items WHERE id>=? ORDER BY id LIMIT ?");
        ids.bindInt64(1, firstId);
        ids.bindInt64(2, count);
        while (ids.step() == SQLITE_ROW)
            changed.push_back(ids.columnInt64(0));
    }
    for (const int64_t id : changed) {
        Statement stock(db_, "UPDATE items SET stock=stock+1 WHERE id=?");
        stock.bindInt64(1, id);
        stock.step();
        Statement prices(db_, "UPDATE prices SET precio=round(precio*1.03+0.01,2) WHERE iditem=?");
        prices.bindInt64(1, id);
        prices.step();
        Statement announce(
            db_, "INSERT INTO notifications (notificacion, datalong, fecha) VALUES (?,?,?)");
        announce.bind(1, std::string("updateItem"));
        announce.bindInt64(2, id);
        announce.bindInt64(3, std::time(nullptr));
        announce.step();
    }
    return static_cast<int64_t>(changed.size());
}

bool DemoStore::changeListPrices(int64_t listId, double percent) {
    {
        std::lock_guard lock(mutex_);
        Statement exists(db_, "SELECT 1 FROM lists WHERE id=?");
        exists.bindInt64(1, listId);
        if (exists.step() != SQLITE_ROW)
            return false;
        Statement prices(db_,
                         "UPDATE prices SET precio=round(precio*(1+?/100.0),2) WHERE idlist=?");
        prices.bind(1, percent);
        prices.bindInt64(2, listId);
        prices.step();
    }
    queueNotification("updateTarifas", listId);
    return true;
}

bool DemoStore::changeClient(int64_t id, const std::optional<std::string>& nombre,
                             const std::optional<std::string>& direccion) {
    {
        std::lock_guard lock(mutex_);
        Statement insert(db_, "INSERT OR IGNORE INTO clients (id, tiporesponsable, tipodoc, "
                              "numdoc, nombre, direccion, fecha, alias, dataextra) VALUES "
                              "(?, '5', '96', '', '', '', 0, '', '')");
        insert.bindInt64(1, id);
        insert.step();
        if (nombre) {
            Statement update(db_, "UPDATE clients SET nombre=? WHERE id=?");
            update.bind(1, *nombre);
            update.bindInt64(2, id);
            update.step();
        }
        if (direccion) {
            Statement update(db_, "UPDATE clients SET direccion=? WHERE id=?");
            update.bind(1, *direccion);
            update.bindInt64(2, id);
            update.step();
        }
    }
    queueNotification("updateCliente", id);
    return true;
}
