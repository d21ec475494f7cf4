/*
 * Journals each document path and answers only whether the file exists; an invoice path also
 * closes the invoice in hand.
 */
#include "opener.h"

#include "journal.h"

#include <filesystem>

OpenResult JournalingOpener::open(const std::string& path) {
    Json::Value line;
    line["kind"] = "document";
    line["path"] = path;
    journal_.write(line);
    if (path.find("/facturas/") != std::string::npos) {
        const std::lock_guard lock(invoice_.mutex);
        if (invoice_.active) {
            Json::Value invoiced;
            invoiced["kind"] = "invoiced";
            invoiced["titulo"] = invoice_.titulo;
            invoiced["quotation"] = invoice_.quotation;
            invoiced["pdf"] = path;
            journal_.write(invoiced);
            // Cleared under the lock, so a second invoice path adds no second "invoiced" line for
            // one request.
            invoice_.active = false;
        }
    }
    return std::filesystem::exists(path) ? OpenResult::Opened : OpenResult::FileMissing;
}
