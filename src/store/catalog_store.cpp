/*
 * Carries the catalogue from the service's JSON into SQLite, reads it back into vectors, and
 * answers look-ups by item and price list. The write functions report a failed row through their
 * result, and those that replace or fill a whole list do so inside one transaction. On the way
 * back, loadCatalogue pairs the items and the price lists of one moment; indexItemCatalog then
 * prepares the items, and replaceItemCatalog swaps them into the global itemCatalog on the UI
 * thread. The look-ups at the end read itemCatalog and priceLists and rest on the order that
 * indexing established: items by id, and each list's prices by item.
 */
#include "store/catalog_store.h"

#include "store/catalog_changes.h"

#include "core/activity_log.h"
#include "core/process_exit.h"
#include "platform/ui_thread.h"
#include "store/database.h"
#include "store/json_read.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <utility>

ItemCatalog itemCatalog;
std::vector<TipoDeCobro> priceLists;

namespace {

// An upsert that keeps the row: a replace would give a changed price a new row at the end of the
// table, and every later read would have to sort the list again.
const char* const insertTarifaSql =
    "INSERT INTO tarifas (iditem,idtipodecobro,precio) VALUES (?,?,?) "
    "ON CONFLICT(iditem,idtipodecobro) DO UPDATE SET precio=excluded.precio;";

// False when the price could not be written.
bool insertTarifa(int32_t itemId, int64_t listId, double price) {
    // An id the answer did not carry (or carried as text) reads 0: no such price exists.
    if (itemId == 0 || listId == 0)
        return true;
    CachedStatement statement(mainDb(), insertTarifaSql);
    statement.bind(1, itemId);
    statement.bindInt64(2, listId);
    statement.bind(3, price);
    if (statement.step() == SQLITE_DONE)
        return true;
    std::fprintf(stderr, "No se pudo guardar el precio del item %ld en la tarifa %lld: %s\n",
                 static_cast<long>(itemId), static_cast<long long>(listId),
                 sqlite3_errmsg(mainDb()));
    return false;
}

} // namespace

// Stores one item under its id, replacing the row that has it. The placeholders follow the column
// list in the SQL, so a new column needs its place in both; the service's "iva" goes into the
// column ivap.
bool upsertItem(const Json::Value& item) {
    const int64_t id = readNumber64(item, "id");
    if (id == 0)
        return true; // an answer without an item: nothing to store
    CachedStatement statement(mainDb(), "INSERT OR REPLACE INTO items "
                                        "(id,codigo,titulo,stock,ivap,detalle,buscables,barcode) "
                                        "VALUES (?,?,?,?,?,?,?,?);");
    statement.bindInt64(1, id);
    statement.bind(2, readText(item, "codigo"));
    statement.bind(3, readText(item, "titulo"));
    statement.bindInt64(4, readNumber64(item, "stock"));
    statement.bind(5, readReal(item, "iva"));
    statement.bind(6, readText(item, "detalle"));
    statement.bind(7, readText(item, "buscables"));
    statement.bind(8, readText(item, "barcode"));
    if (statement.step() == SQLITE_DONE)
        return true;
    logMessage("ERROR: Fallo de esccritura en DBN\n");
    return false;
}

// Goes on after a failed price: &= still calls insertTarifa for the rest, so one bad row costs
// only itself, and the result is false if at least one failed. It opens no transaction of its own.
bool upsertItemPrices(int32_t itemId, const Json::Value& prices) {
    bool allWritten = true;
    for (Json::ArrayIndex i = 0; i < arraySize(prices); ++i) {
        const Json::Value& price = prices[i];
        allWritten &= insertTarifa(itemId, readNumber64(price, "idtc"), readReal(price, "precio"));
    }
    return allWritten;
}

// Here the element belongs to a list, so its "id" is the item's; in upsertItemPrices the element
// belongs to an item and "idtc" names the list.
bool upsertListPrice(int32_t listId, const Json::Value& price) {
    return insertTarifa(static_cast<int32_t>(readNumber64(price, "id")), listId,
                        readReal(price, "precio"));
}

bool upsertListPrices(int32_t listId, const Json::Value& prices) {
    bool allWritten = true;
    // One transaction for the whole list: the loop stops at the first price that fails and the
    // rollback takes back the ones before it. If the third of five fails, the first two are undone
    // and the last two are not tried.
    beginTransaction();
    for (Json::ArrayIndex i = 0; i < arraySize(prices) && allWritten; ++i)
        allWritten = upsertListPrice(listId, prices[i]);
    if (!allWritten) {
        rollbackTransaction();
        return false;
    }
    // The prices count as written only once the transaction has ended well, so its outcome is the
    // result.
    return endTransaction();
}

bool replaceTiposDeCobro(const Json::Value& lists) {
    // Whole or not at all: a disk that fills halfway must not leave the lists deleted.
    AtomicWrite write(mainDb());
    {
        // The old rows go first, because the inserts alone would leave lists that the service no
        // longer sends. The early returns below leave without reaching the commit.
        Statement clear(mainDb(), "DELETE FROM tiposdecobro");
        if (clear.step() != SQLITE_DONE)
            return false;
    }
    for (Json::ArrayIndex i = 0; i < arraySize(lists); ++i) {
        Statement statement(mainDb(),
                            "INSERT OR REPLACE INTO tiposdecobro (id,titulo) VALUES (?,?);");
        statement.bindInt64(1, readNumber64(lists[i], "id"));
        statement.bind(2, readText(lists[i], "nombre"));
        if (statement.step() != SQLITE_DONE)
            return false;
    }
    if (!write.commit())
        return false;
    logMessage("Se guardaron datos relacionados con las tarifas\n");
    return true;
}

// Touches the items table alone. readItemChanges then finds no row for the id, but still reports
// whatever prices tarifas holds for it, just as readPriceLists would load them.
bool deleteItem(int32_t itemId) {
    return execStatementInt(mainDb(), "DELETE FROM items WHERE id=?;", itemId);
}

namespace {
// Where the columns of an item row stand in a statement's result.
struct ItemColumns {
    // Looks the columns up by name once per statement, since the queries use SELECT * and the
    // table decides the order; read then uses the saved positions for each row.
    explicit ItemColumns(sqlite3_stmt* s)
        : id(columnIndex(s, "id")), codigo(columnIndex(s, "codigo")),
          titulo(columnIndex(s, "titulo")), stock(columnIndex(s, "stock")),
          detalle(columnIndex(s, "detalle")), buscables(columnIndex(s, "buscables")),
          barcode(columnIndex(s, "barcode")), ivap(columnIndex(s, "ivap")) {}
    int id, codigo, titulo, stock, detalle, buscables, barcode, ivap;

    Item read(const Statement& statement) const {
        Item item;
        item.id = statement.columnInt(id);
        item.stock = statement.columnInt(stock);
        item.ivap = statement.columnDouble(ivap);
        item.codigo = statement.columnText(codigo);
        item.titulo = statement.columnText(titulo);
        item.detalle = statement.columnText(detalle);
        item.buscables = statement.columnText(buscables);
        item.barcode = statement.columnText(barcode);
        return item;
    }
};
} // namespace

namespace {
// A read that stopped before the end of its table: the part read is never taken for the whole.
bool readToTheEnd(int lastStep, const char* what) {
    // The error text is the connection's latest, so call this straight after the step that ended
    // the loop, before other work on the same connection can change it.
    if (lastStep == SQLITE_DONE)
        return true;
    logMessage(std::string("ERROR: No se pudo leer ") + what + " (" + sqlite3_errmsg(mainDb()) +
               "): se sigue con lo que se mostraba.\r\n");
    return false;
}
} // namespace

std::optional<std::vector<Item>> readItems() {
    Statement statement(mainDb(), "SELECT * FROM items");
    // A table that cannot even be queried is handled apart from a read that breaks off later: this
    // one goes to exitWithReason, which must not come back, as the code below uses the statement.
    // A broken read gives nothing instead.
    if (!statement.ok()) {
        exitWithReason(0, std::string("No se pueden leer los items: ") + sqlite3_errmsg(mainDb()));
    }
    const ItemColumns columns(statement.get());
    std::vector<Item> items;
    int step = SQLITE_ROW;
    while ((step = statement.step()) == SQLITE_ROW)
        items.push_back(columns.read(statement));
    if (!readToTheEnd(step, "el catálogo"))
        return std::nullopt;
    return items;
}

std::vector<Item> loadItems() {
    std::optional<std::vector<Item>> items = readItems();
    return items ? std::move(*items) : std::vector<Item>{};
}

std::optional<std::vector<ItemChange>> readItemChanges(std::vector<int32_t> itemIds) {
    // Sorting and dropping repeats means each item is read once: 7, 3, 7 becomes 3, 7, and the
    // changes come out in that order.
    std::sort(itemIds.begin(), itemIds.end());
    itemIds.erase(std::unique(itemIds.begin(), itemIds.end()), itemIds.end());
    std::vector<ItemChange> changes;
    changes.reserve(itemIds.size());
    // Holds one view of the store across all the queries below, so that an item's row and its
    // prices cannot come from either side of another connection's commit.
    ReadTransaction oneMoment(mainDb());
    CachedStatement item(mainDb(), "SELECT * FROM items WHERE id=?");
    CachedStatement prices(mainDb(), "SELECT idtipodecobro,precio FROM tarifas WHERE iditem=?");
    const auto failed = [] {
        logMessage(std::string("ERROR leyendo cambios de items: ") + sqlite3_errmsg(mainDb()) +
                   "\r\n");
        return std::nullopt;
    };
    if (!item.ok() || !prices.ok())
        return failed();
    const ItemColumns columns(item.get());
    for (const int32_t id : itemIds) {
        ItemChange change{id, std::nullopt, {}};
        // Both statements serve every id in turn. SQLite refuses new bindings on a statement that
        // has been stepped and not reset, so the reset must come before the bind.
        sqlite3_reset(item.get());
        item.bind(1, id);
        // Only "no row" is a deleted item; an error is no answer at all.
        const int found = item.step();
        if (found == SQLITE_ROW)
            change.item = columns.read(item);
        else if (found != SQLITE_DONE)
            return failed();
        sqlite3_reset(prices.get());
        prices.bind(1, id);
        int step = prices.step();
        for (; step == SQLITE_ROW; step = prices.step())
            change.prices.emplace_back(prices.columnInt(0), prices.columnDouble(1));
        // A price missing from the change makes applyItemChanges remove it from the list, so a
        // half-read set of prices must fail the whole call rather than pass for a complete one.
        if (step != SQLITE_DONE)
            return failed();
        changes.push_back(std::move(change));
    }
    return changes;
}

ItemCatalog indexItemCatalog(std::vector<Item> items) {
    ItemCatalog catalog;
    catalog.items = std::move(items);
    // The check fails on equal ids too, because <= holds for them: 3, 5, 5 counts as unsorted and
    // gets the map, while 3, 5, 9 is left to the binary search.
    catalog.sortedById = std::is_sorted(
        catalog.items.begin(), catalog.items.end(),
        [](const Item& a, const Item& b) { return a.id <= b.id; }); // strictly ascending
    if (catalog.sortedById)
        return catalog;
    catalog.firstPosition.reserve(catalog.items.size());
    // emplace leaves an existing key alone, so the first item with an id wins: ids 5, 3, 5 give 5
    // -> 0 and 3 -> 1.
    for (size_t i = 0; i < catalog.items.size(); ++i)
        catalog.firstPosition.emplace(catalog.items[i].id, static_cast<int>(i));
    return catalog;
}

ItemCatalog replaceItemCatalog(ItemCatalog catalog) {
    assertUiThread();
    // Counts on from the catalogue being replaced, whatever number the new one carries; a freshly
    // indexed one has 0, which could match positions saved earlier. After the swap the parameter
    // holds the old catalogue, and the caller decides where its memory is released.
    catalog.generation = itemCatalog.generation + 1;
    std::swap(itemCatalog, catalog);
    return catalog;
}

namespace {
// The lists without prices; the last step taken.
int readListHeaders(std::vector<TipoDeCobro>& lists) {
    // Adds the lists with empty tarifas and hands back the last step, so that readPriceLists can
    // tell a finished read from a broken one.
    Statement statement(mainDb(), "SELECT * FROM tiposdecobro");
    if (!statement.ok())
        return SQLITE_DONE;
    const int id = columnIndex(statement.get(), "id");
    const int titulo = columnIndex(statement.get(), "titulo");
    int step = SQLITE_ROW;
    while ((step = statement.step()) == SQLITE_ROW)
        lists.push_back(TipoDeCobro{statement.columnInt(id), statement.columnText(titulo), {}});
    return step;
}
} // namespace

std::vector<TipoDeCobro> readTiposDeCobro() {
    std::vector<TipoDeCobro> lists;
    readListHeaders(lists);
    return lists;
}

// The stable sort keeps entries for the same item in their stored order, so findTarifa's first
// match is the first one stored. findTarifa and PriceCursor search by halves and give wrong
// answers on a list that has not been through here.
void indexTarifas(TipoDeCobro& list) {
    const auto byItem = [](const Tarifa& a, const Tarifa& b) { return a.iditem < b.iditem; };
    // A list downloaded whole is stored in item order already.
    if (!std::is_sorted(list.tarifas.begin(), list.tarifas.end(), byItem))
        std::stable_sort(list.tarifas.begin(), list.tarifas.end(), byItem);
}

namespace {
bool beforeItem(const Tarifa& tarifa, int32_t itemId) {
    return tarifa.iditem < itemId;
}
} // namespace

// Needs the prices in item order. With entries for 2, 5 and 9, a search for 6 lands on 9, and the
// comparison of ids turns that into null. The pointer goes into list.tarifas and does not outlive
// a change that moves its entries.
const Tarifa* findTarifa(const TipoDeCobro& list, int32_t itemId) {
    const auto found =
        std::lower_bound(list.tarifas.begin(), list.tarifas.end(), itemId, beforeItem);
    return found != list.tarifas.end() && found->iditem == itemId ? &*found : nullptr;
}

Tarifa* findTarifa(TipoDeCobro& list, int32_t itemId) {
    // The cast only gives back the write access that the caller's own list already had.
    return const_cast<Tarifa*>(findTarifa(std::as_const(list), itemId));
}

std::optional<std::vector<TipoDeCobro>> readPriceLists() {
    std::vector<TipoDeCobro> lists;
    if (!readToTheEnd(readListHeaders(lists), "las tarifas"))
        return std::nullopt;
    // One pass over the prices instead of one per list. No index serves "idtipodecobro=?", so
    // each per-list query reads the table in row order too: every list gets the same entries
    // in the same order.
    std::unordered_map<int32_t, TipoDeCobro*> byId;
    // The map points into lists, so nothing may be added to lists from here until the prices are
    // shared out.
    for (auto& list : lists)
        byId.emplace(list.id, &list); // ids are unique: the table's primary key
    Statement statement(mainDb(), "SELECT * FROM tarifas");
    // A query that could not be prepared is passed on as an error, to be logged and refused like a
    // read that broke off.
    if (!readToTheEnd(statement.ok() ? SQLITE_DONE : SQLITE_ERROR, "los precios"))
        return std::nullopt;
    {
        const int iditem = columnIndex(statement.get(), "iditem");
        const int idtipodecobro = columnIndex(statement.get(), "idtipodecobro");
        const int precio = columnIndex(statement.get(), "precio");
        int step = SQLITE_ROW;
        while ((step = statement.step()) == SQLITE_ROW) {
            // A price whose list is not among the headers has nowhere to go and is passed over.
            const auto found = byId.find(statement.columnInt(idtipodecobro));
            if (found != byId.end())
                found->second->tarifas.push_back(
                    Tarifa{statement.columnInt(iditem), statement.columnDouble(precio)});
        }
        if (!readToTheEnd(step, "los precios"))
            return std::nullopt;
    }
    for (auto& list : lists)
        indexTarifas(list);
    return lists;
}

std::vector<TipoDeCobro> loadPriceLists() {
    std::optional<std::vector<TipoDeCobro>> lists = readPriceLists();
    return lists ? std::move(*lists) : std::vector<TipoDeCobro>{};
}

namespace {
// Whether another connection committed since the last call on this one.
int64_t dataVersion() {
    // The number has meaning only beside another one taken on the same connection: equal numbers
    // mean that no other connection committed in between. -1 stands for a failed reading.
    Statement statement(mainDb(), "PRAGMA data_version");
    return statement.step() == SQLITE_ROW ? statement.columnInt64(0) : -1;
}

std::function<void()> betweenCatalogueReads;

void afterItemsRead() {
    if (betweenCatalogueReads)
        betweenCatalogueReads();
}
} // namespace

void setBetweenCatalogueReads(std::function<void()> hook) {
    betweenCatalogueReads = std::move(hook);
}

// Tries the parallel read up to three times. If the version is 8 before and 9 after, a commit fell
// between and both results are dropped; if it is 8 both times, they belong together.
std::optional<CatalogueSnapshot> loadCatalogue() {
    // At a million items each read takes about a second, so they run side by side, each on its
    // own connection. Two reads that no commit came between saw the same store; otherwise they
    // are read again, and in the end one after the other inside one read transaction.
    const auto whole =
        [](std::optional<std::vector<Item>> items,
           std::optional<std::vector<TipoDeCobro>> lists) -> std::optional<CatalogueSnapshot> {
        if (!items || !lists)
            return std::nullopt;
        return CatalogueSnapshot{std::move(*items), std::move(*lists)};
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Must be taken before either read starts, or a commit between the start and this reading
        // would go unnoticed.
        const int64_t before = dataVersion();
        auto prices = std::async(std::launch::async, [] { return readPriceLists(); });
        std::optional<std::vector<Item>> items = readItems();
        afterItemsRead();
        std::optional<std::vector<TipoDeCobro>> lists = prices.get();
        // A failed read ends the attempts at once, with nothing as the result. The check on before
        // keeps two failed version readings, -1 and -1, from passing for an unchanged store.
        if (!items || !lists || (before >= 0 && dataVersion() == before))
            return whole(std::move(items), std::move(lists));
    }
    // Writers came between on every attempt, so both reads now run on this thread's connection
    // under one transaction, slower but sure to see the same store.
    ReadTransaction oneMoment(mainDb());
    std::optional<std::vector<Item>> items = readItems();
    afterItemsRead();
    return whole(std::move(items), readPriceLists());
}

// The position holds only for the present catalogue generation; a replacement or a spliced change
// can move the item.
int findItem(int32_t itemId) {
    if (itemCatalog.sortedById) {
        const auto& items = itemCatalog.items;
        const auto found =
            std::lower_bound(items.begin(), items.end(), itemId,
                             [](const Item& item, int32_t id) { return item.id < id; });
        return found != items.end() && found->id == itemId ? static_cast<int>(found - items.begin())
                                                           : -1;
    }
    const auto found = itemCatalog.firstPosition.find(itemId);
    return found == itemCatalog.firstPosition.end() ? -1 : found->second;
}

double findPrice(int32_t listId, int32_t itemId) {
    return PriceCursor(listId)(itemId);
}

// Keeps a pointer to the prices of the first list with the id. An unknown id leaves it null, and
// every look-up then gives 0.0.
PriceCursor::PriceCursor(int32_t listId) {
    for (const auto& list : priceLists)
        if (list.id == listId) {
            tarifas_ = &list.tarifas;
            break;
        }
}

double PriceCursor::operator()(int32_t itemId) {
    if (!tarifas_)
        return 0.0;
    const std::vector<Tarifa>& tarifas = *tarifas_;
    // Everything before lo is for a smaller id: from the last place when the ids ascend.
    size_t lo =
        next_ > 0 && next_ <= tarifas.size() && tarifas[next_ - 1].iditem < itemId ? next_ : 0;
    size_t hi = lo;
    // Strides of doubling length bracket the id before the search by halves. With entries for
    // items 1 to 10 and a fresh cursor, looking for 7 tries positions 0, 2 and 5, then searches
    // from 6 up to 10 and finds it at 6. A following look-up of 8 starts at 6 and needs one
    // stride.
    for (size_t step = 1; hi < tarifas.size() && tarifas[hi].iditem < itemId; step *= 2) {
        lo = hi + 1;
        hi = lo + step;
    }
    // The last stride can pass the end: with only 8 entries, the same search for 7 would leave hi
    // at 10.
    hi = std::min(hi, tarifas.size());
    const auto found =
        std::lower_bound(tarifas.begin() + static_cast<std::ptrdiff_t>(lo),
                         tarifas.begin() + static_cast<std::ptrdiff_t>(hi), itemId, beforeItem);
    // Saved on a miss too: it is then the place where the id would stand, still a good start for a
    // larger one. A smaller id fails the test on the entry before it and starts again from 0.
    next_ = static_cast<size_t>(found - tarifas.begin());
    return found != tarifas.end() && found->iditem == itemId ? found->precio : 0.0;
}
