#include "counter/invoice_decision.h"

InvoiceStep decideInvoice(const InvoiceFacts& facts) {
    // An earlier request may have issued the invoice: nothing is sent while the service cannot
    // say, nor after it can without the person's word.
    if (facts.earlier) {
        switch (*facts.earlier) {
        case LostInvoice::Shown:
            return InvoiceStep::RecordShown;
        case LostInvoice::Unknown:
            return InvoiceStep::TellEarlierUnknown;
        case LostInvoice::MayStillBeRunning:
            return InvoiceStep::TellStillRunning;
        case LostInvoice::NotShown:
            if (!facts.invoiceAgain)
                return InvoiceStep::AskInvoiceAgain;
            if (!*facts.invoiceAgain)
                return InvoiceStep::Stay;
            break;
        }
    }
    if (!facts.saved)
        return InvoiceStep::Save;
    if (!*facts.saved)
        return InvoiceStep::Stay;
    if (facts.cannotInvoice)
        return InvoiceStep::TellCannotInvoice;
    // The person agreed to save, not to invoice goods another counter invoiced already.
    if (facts.savedInPlaceOf != 0) {
        if (!facts.invoiceNewToo)
            return InvoiceStep::AskInvoiceNew;
        if (!*facts.invoiceNewToo)
            return InvoiceStep::Stay;
    }
    if (facts.requestHeld)
        return InvoiceStep::TellHeld;
    switch (facts.reply) {
    case InvoiceReply::NotSent:
        return InvoiceStep::Send;
    case InvoiceReply::Issued:
        return InvoiceStep::RecordReply;
    case InvoiceReply::Refused:
        return InvoiceStep::TellRefused;
    case InvoiceReply::NoAnswer:
    case InvoiceReply::NotJson:
    case InvoiceReply::WrongShape:
        break;
    }
    // No usable answer: the service may have issued it and the answer been lost. It is asked
    // before the person is told anything, so that no sale is invoiced twice.
    if (!facts.afterReply)
        return InvoiceStep::AskService;
    if (*facts.afterReply == LostInvoice::Shown)
        return InvoiceStep::RecordShown;
    return facts.reply == InvoiceReply::NotJson ? InvoiceStep::TellNotJson
                                                : InvoiceStep::TellOutcomeUnknown;
}
