#include "counter/save_decision.h"

#include <algorithm>

namespace {

SaveDecision asked(SaveQuestion question) {
    SaveDecision decision;
    decision.ask = question;
    return decision;
}

SaveDecision nothingStored() {
    SaveDecision decision;
    decision.store = false;
    return decision;
}

// A local quotation whose earlier send may have arrived.
SaveDecision afterEarlierSend(const SaveFacts& facts, const SaveAnswers& answers,
                              SaveDecision decision) {
    const EarlierSend& earlier = facts.earlier;
    if (!earlier.inDoubt)
        return decision;
    // A second send could make two copies: it waits until the service can say.
    if (!earlier.serviceSaid) {
        decision.send = false;
        return decision;
    }
    if (earlier.copies.empty()) {
        decision.dropDoubt = true;
        return decision;
    }
    const auto found = [&](int32_t copy) {
        // The service holds the earlier send: this save replaces that copy.
        decision.sendAs = copy;
        decision.localCopy = facts.id;
        return decision;
    };
    if (earlier.copies.size() == 1 && earlier.sends.size() <= 1)
        return found(earlier.copies.front());
    if (earlier.alike) {
        // Alike in everything sent: paired one to one, in the order they were saved and
        // arrived. A send left without a copy never arrived.
        const auto own = std::find(earlier.sends.begin(), earlier.sends.end(), facts.id);
        const auto rank = static_cast<size_t>(own - earlier.sends.begin());
        if (own != earlier.sends.end() && rank < earlier.copies.size())
            return found(earlier.copies[rank]);
        decision.dropDoubt = true;
        return decision;
    }
    // They differ: a send over the wrong one would replace another sale. Only the person can
    // say the work goes out as a new quotation.
    if (!answers.sendAsNew)
        return asked(SaveQuestion::UnclearCopy);
    decision.send = *answers.sendAsNew;
    return decision;
}

} // namespace

SaveDecision decideSave(const SaveFacts& facts, const SaveAnswers& answers) {
    SaveDecision decision;
    const int32_t target = facts.target();
    // The worker found the service's copy of this local quotation and the window has not yet
    // renumbered the editor: the save goes to that copy, never out as a second new one.
    decision.renumberFrom = facts.adoptedId != 0 ? facts.id : 0;
    decision.sendAs = target;
    if (target <= 0)
        return afterEarlierSend(facts, answers, decision);
    // Until the service takes the work, it stays apart from the service's copy: a refresh of
    // that copy must not overwrite it.
    if (facts.changeOf != 0)
        decision.localCopy = facts.id;
    else
        decision.keepAsChangeOf = target;
    // An invoiced quotation is never saved over: the work may become a new quotation.
    if (facts.storedInvoice != 0) {
        if (!answers.saveAsNew)
            return asked(SaveQuestion::InvoicedElsewhere);
        if (!*answers.saveAsNew)
            return nothingStored();
        decision.asNew = true;
        // An unsent change already has its local id: it goes out as new under it.
        decision.sendAs = facts.changeOf != 0 ? facts.id : 0;
        decision.dropChange = facts.changeOf != 0;
        decision.localCopy = 0;
        decision.keepAsChangeOf = 0;
        return decision;
    }
    if (facts.changedElsewhere) {
        if (!answers.overwrite)
            return asked(SaveQuestion::ChangedElsewhere);
        if (!*answers.overwrite)
            return nothingStored();
    }
    return decision;
}
