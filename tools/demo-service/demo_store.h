#pragma once

#include <json/value.h>
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Sizes of the generated merchant.
struct DemoSizes {
    int items = 2000;
    int priceLists = 3;
    int clients = 200;
    int quotations = 100;
    uint32_t seed = 1;
};

// The demo merchant's data in its own SQLite file. Every method is safe to call from the
// server's worker threads. The methods live by what they answer for: demo_generation,
// demo_catalogue, demo_merchant, demo_quotations, demo_notifications, demo_changes and
// demo_dump.
class DemoStore {
  public:
    explicit DemoStore(const std::string& path);
    ~DemoStore();
    DemoStore(const DemoStore&) = delete;
    DemoStore& operator=(const DemoStore&) = delete;

    // Replaces everything with a generated merchant.
    void generate(const DemoSizes& sizes);

    // The large answers, written straight as JSON text.
    std::string itemsJson();
    std::string listPricesJson(int64_t listId);
    // The same a page at a time, to send them as they are read: appends the elements after
    // this id (at most `limit`), each after a comma unless it is the answer's first, and gives
    // the last id written, or 0 when none was left.
    int64_t appendItemsJson(int64_t afterId, int limit, std::string& out);
    int64_t appendListPricesJson(int64_t listId, int64_t afterItemId, int limit, std::string& out);
    // {"clientes":[...]}: every client, or only the one with the id.
    std::string clientsJson(std::optional<int64_t> id = std::nullopt);
    std::string quotationListJson();

    Json::Value itemWithPrices(int64_t id); // {"item":..., "precios":[...]}, item null if none
    bool itemHasPicture(int64_t id);
    bool itemExists(int64_t id);
    Json::Value priceLists();
    Json::Value config();
    Json::Value quotation(int64_t id); // null when unknown
    // Stores a quotation as sent by the client; gives its id (a new one when id <= 0).
    int64_t storeSentQuotation(const Json::Value& sent, int64_t id);
    // Adds a unit of an item the quotation does not hold yet, as another counter's save
    // would; false when there is no such quotation, or when it is invoiced (`invoiced` set):
    // the service refuses to change an invoiced quotation.
    bool addQuotationLine(int64_t id, bool* invoiced = nullptr);
    // {"id":n,"snfactura":...} or {"id":0,"error":...}; `issued` tells whether this call made
    // the invoice (an invoiced quotation answers its invoice again).
    Json::Value invoice(int64_t quotationId, bool* issued = nullptr);
    // The quotation of an invoice, null when unknown.
    Json::Value invoicedQuotation(int64_t invoiceId, std::string& snfactura);

    Json::Value pendingNotifications();
    int64_t queueNotification(const std::string& name, int64_t datalong);
    // Acknowledged: kept in a log with the sequence number of the acknowledgement.
    void deleteNotification(int64_t id);

    // Changes made through the control interface; each queues its notification.
    bool changeItem(int64_t id, const std::optional<std::string>& titulo,
                    const std::optional<int64_t>& stock, const std::optional<int64_t>& listId,
                    const std::optional<double>& precio);
    bool changeClient(int64_t id, const std::optional<std::string>& nombre,
                      const std::optional<std::string>& direccion);
    // A supplier's new list: `count` items from `firstId` on get new prices in every list and
    // one more unit in stock, announced together ("updateItem" each). Gives how many changed.
    int64_t changeItems(int64_t firstId, int64_t count);
    // Every price of one list goes up by `percent`, announced by "updateTarifas". False when
    // there is no such list.
    bool changeListPrices(int64_t listId, double percent);
    // New items after the last, like the generated ones (prices in every list, barcodes of the
    // same form), each announced by "updateItem"; gives their ids.
    std::vector<int64_t> addItems(int64_t count);
    // Removes an item and its prices, announced by "delItem"; false when there is none.
    bool deleteItem(int64_t id);

    // Everything it holds, for checkers, as one compact JSON object (see demo_dump.cpp).
    std::string dumpJson();

  private:
    void exec(const char* sql);
    // The next number of the one sequence that orders changes, notifications, acknowledgements
    // and invoices; with the mutex held.
    int64_t nextSequence();
    int64_t queueNotificationLocked(const std::string& name, int64_t datalong);
    Json::Value itemJson(sqlite3_stmt* row);
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

// Lower case, no accents, words between asterisks: how the service builds search text.
std::string demoSearchText(const std::string& text);
