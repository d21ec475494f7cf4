#pragma once

#include <cstdint>
#include <optional>

// What the service shows of an invoice request whose answer was lost.
enum class LostInvoice {
    Shown,             // the invoice exists
    MayStillBeRunning, // none yet, but the request may still be under way at the service
    NotShown,          // none, and the request is over: an invoice may exist all the same
    Unknown,           // the service could not say
};

// The answer to "facturar".
enum class InvoiceReply {
    NotSent,
    Issued,     // an invoice id
    Refused,    // an object without one: the service said why
    NoAnswer,   // the transfer failed: the service may have issued it
    NotJson,    // an error page or garbage
    WrongShape, // JSON, but no object
};

// What is known about the quotation being invoiced; each fact is read once, when the decision
// asks for it.
struct InvoiceFacts {
    // An earlier request of this quotation whose answer was lost (nullopt: none in doubt).
    std::optional<LostInvoice> earlier;
    std::optional<bool> invoiceAgain; // the person's word when an invoice may exist
    std::optional<bool> saved;        // the save's outcome; nullopt: not saved yet
    // The save made a new quotation in place of this one, invoiced at another counter.
    int32_t savedInPlaceOf = 0;
    std::optional<bool> invoiceNewToo; // the person's word on invoicing the new one
    bool cannotInvoice = false;        // the saved quotation has no id, no lines or a bad line
    bool requestHeld = false;          // the doubt could not be recorded: nothing sent
    InvoiceReply reply = InvoiceReply::NotSent;
    std::optional<LostInvoice> afterReply; // asked after a reply that was lost

    bool operator==(const InvoiceFacts&) const = default;
};

enum class InvoiceStep {
    // Facts to gather.
    Save,
    AskInvoiceAgain, // an invoice may exist: invoice again?
    AskInvoiceNew,   // the other quotation's invoice exists: invoice the new one too?
    Send,
    AskService, // after a lost reply
    // Ends: the editor closes.
    RecordShown, // what the service invoiced is recorded and opened
    RecordReply, // the reply's invoice is recorded and opened
    // Ends: the editor stays.
    Stay, // the person said No, or the save stored nothing
    TellEarlierUnknown,
    TellStillRunning,
    TellCannotInvoice,
    TellHeld,
    TellRefused,
    TellNotJson,
    TellOutcomeUnknown,
};

// The next step of "Facturar", from what is known: facts in, step out.
InvoiceStep decideInvoice(const InvoiceFacts& facts);
