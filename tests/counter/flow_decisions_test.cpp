// The decisions of "Guardar" and "Facturar", case by case: what is known in, what is done out.
#include "counter/invoice_decision.h"
#include "counter/save_decision.h"

#include <gtest/gtest.h>

// Each case names only the facts it is about; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Ids below zero belong to quotations the service has not numbered, so the sign alone tells them
// from service ids such as 8 and 9. Two are needed for the cases where several sends compete for
// the same copies.
constexpr int32_t local = -1700000000;
constexpr int32_t otherLocal = -1700000001;

// Builds the doubt left by a send whose answer was lost, once the service has been asked: copies
// holds the service ids found, sends the local ids they may have come from. When the service
// cannot say, the case sets inDoubt alone and does not use this helper.
EarlierSend inDoubt(std::vector<int32_t> copies, std::vector<int32_t> sends, bool alike) {
    // The values go in by position. Both lists have the same type, so swapping them would still
    // compile and quietly change what the cases mean.
    return EarlierSend{true, true, std::move(copies), std::move(sends), alike};
}

// The base of most expected decisions: 0 asks for a new quotation, a positive id goes to the
// service's copy, a negative one sends work still under its local id. Whatever is not set keeps
// its default, so those defaults are part of what the cases expect.
SaveDecision sendAs(int32_t id) {
    SaveDecision d;
    d.sendAs = id;
    return d;
}

// A change to the service's quotation id: a failed upload keeps it apart, under a local id.
SaveDecision changeTo(int32_t id) {
    SaveDecision d = sendAs(id);
    // Only for work held under the service's id. Work already under a local id expects localCopy
    // instead, as in the unsent change of 8.
    d.keepAsChangeOf = id;
    return d;
}

// Adds to a base decision the few fields a case differs in. The parameter is a plain function
// pointer, so the lambdas cannot capture; they can still name local and otherLocal because those
// are namespace constants.
SaveDecision with(SaveDecision d, void (*change)(SaveDecision&)) {
    change(d);
    return d;
}

// A pending question comes with nothing else filled in: no id to send to and no renumbering until
// the person has answered.
SaveDecision asks(SaveQuestion question) {
    SaveDecision d;
    d.ask = question;
    return d;
}

// The outcome of "no" to overwriting or to saving as new. "No" to an unclear copy is different:
// that work is still stored, only not sent.
SaveDecision storesNothing() {
    SaveDecision d;
    d.store = false;
    return d;
}

} // namespace

// The same facts appear with and without an answer, since an answer has three states: absent
// brings the question, while true and false each settle it. Leaving out overwrite is therefore not
// the same as setting it to false.
TEST(SaveDecisionTest, EachCaseOfASave) {
    struct Case {
        const char* name;
        SaveFacts facts;
        SaveAnswers answers;
        SaveDecision decision;
    };
    SaveFacts invoiced{.id = 8, .storedInvoice = 3, .storedInvoiceNumber = "0001-00005001"};
    SaveFacts changed{.id = 8, .changedElsewhere = true};
    // Two copies for a single send, and not alike, so nothing tells which of 8 and 9 is this work.
    SaveFacts unclear{.id = local, .earlier = inDoubt({8, 9}, {local}, false)};
    // For alike sends, the place in the list of sends picks the copy: local is first and gets 8,
    // otherLocal is second and gets 9. With 8 as the only copy, the second place has no partner,
    // so that send counts as never arrived and its doubt is dropped.
    const Case cases[] = {
        {"new", {}, {}, sendAs(0)},
        {"service's, unchanged", {.id = 8}, {}, changeTo(8)},
        {"local, no doubt", {.id = local}, {}, sendAs(local)},
        {"adopted by the worker, not yet renumbered",
         {.id = local, .adoptedId = 8},
         {},
         with(changeTo(8), [](SaveDecision& d) { d.renumberFrom = local; })},
        {"changed elsewhere: asked", changed, {}, asks(SaveQuestion::ChangedElsewhere)},
        {"changed elsewhere, yes", changed, {.overwrite = true}, changeTo(8)},
        {"changed elsewhere, no", changed, {.overwrite = false}, storesNothing()},
        {"invoiced elsewhere: asked", invoiced, {}, asks(SaveQuestion::InvoicedElsewhere)},
        {"invoiced elsewhere, no", invoiced, {.saveAsNew = false}, storesNothing()},
        // Item 2: the work becomes a new quotation; the invoice flow asks before invoicing it.
        {"invoiced elsewhere, yes: a new quotation",
         invoiced,
         {.saveAsNew = true},
         with(sendAs(0), [](SaveDecision& d) { d.asNew = true; })},
        {"invoiced after its adoption, yes",
         {.id = local, .adoptedId = 8, .storedInvoice = 3},
         {.saveAsNew = true},
         with(sendAs(0),
              [](SaveDecision& d) {
                  d.asNew = true;
                  // The work is still stored under its local id although the worker had adopted it
                  // as 8, so the new quotation has to take over that record too.
                  d.renumberFrom = local;
              })},
        // A change kept unsent goes to the service's copy; failing again, it stays where it is.
        {"an unsent change",
         {.id = local, .changeOf = 8},
         {},
         with(sendAs(8), [](SaveDecision& d) { d.localCopy = local; })},
        {"an unsent change, the copy changed since: asked",
         {.id = local, .changeOf = 8, .changedElsewhere = true},
         {},
         asks(SaveQuestion::ChangedElsewhere)},
        {"an unsent change, the copy invoiced since, yes: new under its own id",
         {.id = local, .changeOf = 8, .storedInvoice = 3},
         {.saveAsNew = true},
         with(sendAs(local),
              [](SaveDecision& d) {
                  // Sent under local and not 0, because this work already has an id of its own
                  // apart from 8.
                  d.asNew = true;
                  // Without this the work would remain a change of 8, and a later save would aim
                  // at the invoiced copy again.
                  d.dropChange = true;
              })},
        {"earlier send, the service cannot say",
         {.id = local, .earlier = EarlierSend{.inDoubt = true}},
         {},
         with(sendAs(local), [](SaveDecision& d) { d.send = false; })},
        {"earlier send never arrived",
         {.id = local, .earlier = inDoubt({}, {}, false)},
         {},
         with(sendAs(local), [](SaveDecision& d) { d.dropDoubt = true; })},
        // Item 4: sent to the copy found; an upload that fails leaves the work under local.
        {"earlier send found as 8",
         {.id = local, .earlier = inDoubt({8}, {local}, false)},
         {},
         with(sendAs(8), [](SaveDecision& d) { d.localCopy = local; })},
        // Item 7: alike in everything sent, paired one to one in save order.
        {"two alike sends, two copies: the first",
         {.id = local, .earlier = inDoubt({8, 9}, {local, otherLocal}, true)},
         {},
         with(sendAs(8), [](SaveDecision& d) { d.localCopy = local; })},
        {"two alike sends, two copies: the second",
         {.id = otherLocal, .earlier = inDoubt({8, 9}, {local, otherLocal}, true)},
         {},
         with(sendAs(9), [](SaveDecision& d) { d.localCopy = otherLocal; })},
        {"two alike sends, one copy: the second never arrived",
         {.id = otherLocal, .earlier = inDoubt({8}, {local, otherLocal}, true)},
         {},
         with(sendAs(otherLocal), [](SaveDecision& d) { d.dropDoubt = true; })},
        {"one copy that two differing sends match: asked",
         {.id = local, .earlier = inDoubt({8}, {local, otherLocal}, false)},
         {},
         asks(SaveQuestion::UnclearCopy)},
        {"copies that differ: asked", unclear, {}, asks(SaveQuestion::UnclearCopy)},
        {"copies that differ, yes: sent as new", unclear, {.sendAsNew = true}, sendAs(local)},
        {"copies that differ, no: kept here",
         unclear,
         {.sendAsNew = false},
         with(sendAs(local), [](SaveDecision& d) { d.send = false; })},
    };
    // A failed expectation does not end the loop, so one run reports each wrong case by its name.
    for (const Case& c : cases)
        EXPECT_EQ(decideSave(c.facts, c.answers), c.decision) << c.name;
}

namespace {

// Marks the save as done, which the steps from the request onwards depend on. Like the answers,
// saved has three states: absent leads to Save, false to Stay.
InvoiceFacts saved(InvoiceFacts facts) {
    facts.saved = true;
    return facts;
}

} // namespace

// The facts grow as the flow advances: nothing known gives Save, saved gives Send, a reply without
// a usable answer gives AskService, and afterReply then settles what is told. The person's answers
// travel inside the facts here, whereas decideSave takes them separately.
TEST(InvoiceDecisionTest, EachStepOfFacturar) {
    struct Case {
        const char* name;
        InvoiceFacts facts;
        InvoiceStep step;
    };
    using enum InvoiceStep;
    // An earlier request is settled before the save, so those rows leave saved unset, and "yes" to
    // invoicing again leads to Save, not straight to Send. The same finding reads differently by
    // where it sits: Unknown gives TellEarlierUnknown in earlier but TellOutcomeUnknown in
    // afterReply after NoAnswer. The last row fixes a precedence: work that cannot be invoiced is
    // told so before any question about invoicing the new quotation.
    const Case cases[] = {
        {"first, the save", {}, Save},
        {"a save that stored nothing", {.saved = false}, Stay},
        {"cannot be invoiced", saved({.cannotInvoice = true}), TellCannotInvoice},
        {"then the request", saved({}), Send},
        {"doubt not recorded", saved({.requestHeld = true}), TellHeld},
        {"issued", saved({.reply = InvoiceReply::Issued}), RecordReply},
        {"refused by the service", saved({.reply = InvoiceReply::Refused}), TellRefused},
        // Item 3: no usable answer is asked about, then told as unknown.
        {"no answer: asked", saved({.reply = InvoiceReply::NoAnswer}), AskService},
        {"no answer, shown",
         saved({.reply = InvoiceReply::NoAnswer, .afterReply = LostInvoice::Shown}), RecordShown},
        {"no answer, may still be running",
         saved({.reply = InvoiceReply::NoAnswer, .afterReply = LostInvoice::MayStillBeRunning}),
         TellOutcomeUnknown},
        {"no answer, the service cannot say",
         saved({.reply = InvoiceReply::NoAnswer, .afterReply = LostInvoice::Unknown}),
         TellOutcomeUnknown},
        {"wrong shape, unknown",
         saved({.reply = InvoiceReply::WrongShape, .afterReply = LostInvoice::Unknown}),
         TellOutcomeUnknown},
        {"not JSON, unknown",
         saved({.reply = InvoiceReply::NotJson, .afterReply = LostInvoice::Unknown}), TellNotJson},
        {"earlier request, shown", {.earlier = LostInvoice::Shown}, RecordShown},
        {"earlier request, cannot say", {.earlier = LostInvoice::Unknown}, TellEarlierUnknown},
        {"earlier request, may still run",
         {.earlier = LostInvoice::MayStillBeRunning},
         TellStillRunning},
        {"earlier request over, not shown: asked",
         {.earlier = LostInvoice::NotShown},
         AskInvoiceAgain},
        {"earlier request over, no",
         {.earlier = LostInvoice::NotShown, .invoiceAgain = false},
         Stay},
        {"earlier request over, yes",
         {.earlier = LostInvoice::NotShown, .invoiceAgain = true},
         Save},
        // Item 2: saved in place of a quotation invoiced elsewhere.
        {"saved as new: asked", saved({.savedInPlaceOf = 8}), AskInvoiceNew},
        {"saved as new, no: saved, not invoiced",
         saved({.savedInPlaceOf = 8, .invoiceNewToo = false}), Stay},
        {"saved as new, yes", saved({.savedInPlaceOf = 8, .invoiceNewToo = true}), Send},
        {"saved as new, cannot be invoiced", saved({.savedInPlaceOf = 8, .cannotInvoice = true}),
         TellCannotInvoice},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decideInvoice(c.facts), c.step) << c.name;
}
