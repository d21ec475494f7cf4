#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// What each side holds when the day ends, read into plain values for the checks.

using QuotationLines = std::vector<std::pair<int32_t, int32_t>>; // item, quantity; by item

struct DayItem {
    int32_t id = 0;
    std::string titulo;
    int64_t stock = 0;
    std::map<int32_t, double> prices; // by list
    int64_t change = 0;               // the service's sequence of its last change
};

struct DayQuotation {
    int32_t id = 0; // the service's; at the counter, negative for one never sent
    std::string titulo;
    QuotationLines lines;
    int32_t idfactura = 0;
    bool changedAfterInvoice = false;
    bool incomplete = false; // the counter holds only its header until it is opened
};

struct DayInvoice {
    int64_t id = 0;
    int32_t quotation = 0;
    std::string snfactura;
};

struct DayNotification {
    int64_t id = 0;
    std::string name;
    int64_t datalong = 0;
    int64_t seq = 0;
    int64_t ackSeq = 0; // 0: not acknowledged
};

struct ServiceDump {
    std::vector<DayItem> items; // by id
    std::vector<int32_t> priceLists;
    std::vector<DayQuotation> quotations;
    std::vector<DayInvoice> invoices;
    std::vector<DayNotification> pending;
    std::vector<DayNotification> acknowledged;
};

struct CounterState {
    std::vector<DayItem> items; // by id
    std::vector<int32_t> priceLists;
    std::vector<DayQuotation> quotations; // the service's copies and the unsent ones
    int64_t inboxRows = 0;
    std::string mainIntegrity = "ok";
    std::string inboxIntegrity = "ok";
    std::vector<std::string> logLines; // bitacora.log, in file order
};

// One line of the person's journal.
struct JournalEntry {
    std::string kind; // start, attempt, saved, invoiced, document, box, idle, stats, confused
    int life = 0;
    int64_t t = 0;
    std::string action;
    std::string titulo;
    int32_t quotation = 0;
    QuotationLines lines;
    std::string text;   // a box's text, a confusion
    std::string answer; // a box's answer
    double maxStallMs = 0;
    int64_t stalls = 0;
    int64_t rssKb = 0;
};

struct Journal {
    std::vector<JournalEntry> entries;
    int unreadable = 0; // lines cut by a kill, or not JSON
};

// What the run itself did, for the checks and the report.
struct DayRecord {
    std::vector<int32_t> changedElsewhere; // quotations saved or invoiced at another counter
    std::vector<int64_t> rssKbByHour;      // the counter's resident memory, each simulated hour
    int kills = 0;
    int lives = 0; // starts of the program
};

struct Verdict {
    explicit Verdict(std::string name) : checker(std::move(name)) {}
    std::string checker;
    bool ok = true;
    std::vector<std::string> evidence; // the first few findings
    int64_t findings = 0;
    void fail(std::string what) {
        ok = false;
        ++findings;
        if (evidence.size() < 8)
            evidence.push_back(std::move(what));
    }
};
