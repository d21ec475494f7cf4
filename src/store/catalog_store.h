#pragma once

#include "records/records.h"

#include <functional>
#include <json/value.h>
#include <optional>
#include <unordered_map>
#include <vector>

// The catalogue in memory; the UI thread's alone.
struct ItemCatalog {
    std::vector<Item> items;
    // The store keys items by id and returns them in id order, so an id is found by a binary
    // search and a change of one item can be put in its place. Only a catalogue in any other
    // order needs the map: item id -> position of the first item with that id.
    bool sortedById = true;
    std::unordered_map<int32_t, int> firstPosition;
    // Changes whenever the items are replaced: positions of an older one mean nothing.
    uint64_t generation = 0;
};

extern ItemCatalog itemCatalog;
extern std::vector<TipoDeCobro> priceLists;

// Writes from the service's JSON (worker thread).
// Each gives false when a row could not be written.
bool upsertItem(const Json::Value& item);
bool upsertItemPrices(int32_t itemId, const Json::Value& prices);
bool upsertListPrices(int32_t listId, const Json::Value& prices);
// One element of a list's prices; the caller holds the transaction.
bool upsertListPrice(int32_t listId, const Json::Value& price);
bool replaceTiposDeCobro(const Json::Value& lists);
bool deleteItem(int32_t itemId);

// Reads, on any thread with its own connection. Nothing (and a line in the log) when a read
// stopped before the end of its table: part of the catalogue is never shown as all of it.
std::optional<std::vector<Item>> readItems();
// readItems, or no items (tests, tools).
std::vector<Item> loadItems();
// Indexing (any thread), then putting in place (UI thread), which gives back the catalogue it
// replaced: the slow step runs apart from the UI thread.
ItemCatalog indexItemCatalog(std::vector<Item> items);
ItemCatalog replaceItemCatalog(ItemCatalog catalog);
// The stored price lists in stored order, without prices.
std::vector<TipoDeCobro> readTiposDeCobro();
// The lists with their prices, read without touching priceLists; nothing as for readItems.
std::optional<std::vector<TipoDeCobro>> readPriceLists();
// readPriceLists, or no lists (tests, tools).
std::vector<TipoDeCobro> loadPriceLists();
// Items and price lists as they stood at one moment, though read on two connections at once.
struct CatalogueSnapshot {
    std::vector<Item> items;
    std::vector<TipoDeCobro> priceLists;
};
// Nothing when either read failed.
std::optional<CatalogueSnapshot> loadCatalogue();
// Tests: runs in loadCatalogue after each reading of the items, before the prices read beside
// it are taken, so that a writer can come between the two. nullptr removes it.
void setBetweenCatalogueReads(std::function<void()> hook);
// Puts a list's prices in item order after its tarifas changed.
void indexTarifas(TipoDeCobro& list);
// The first price entry of the item in the list, or null.
const Tarifa* findTarifa(const TipoDeCobro& list, int32_t itemId);
Tarifa* findTarifa(TipoDeCobro& list, int32_t itemId);

// Position in itemCatalog of the first item with the id, or -1.
int findItem(int32_t itemId);
// The price of the item in the first list with that id; 0.0 when either is missing.
double findPrice(int32_t listId, int32_t itemId);

// findPrice for one list over many items: each look-up starts where the last one ended, so a
// pass in ascending item order (the catalogue's) costs a step or two per item. Any order gives
// the same prices. Valid while priceLists is not replaced.
class PriceCursor {
  public:
    explicit PriceCursor(int32_t listId);
    double operator()(int32_t itemId);

  private:
    const std::vector<Tarifa>* tarifas_ = nullptr;
    size_t next_ = 0;
};
