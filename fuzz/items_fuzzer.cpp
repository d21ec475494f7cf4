// "getall" and "getItemId" answers.
#include "fuzz_workspace.h"
#include "store/catalog_store.h"
#include "store/json_read.h"

// Tries the same answer both as an array of items and as an object holding one item with its
// prices.
void readAnswer(const Json::Value& answer) {
    for (Json::ArrayIndex i = 0; i < arraySize(answer); ++i)
        upsertItem(answer[i]);
    const Json::Value& item = member(answer, "item");
    upsertItem(item);
    upsertItemPrices(readNumber(item, "id"), member(answer, "precios"));
}
