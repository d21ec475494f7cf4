#pragma once

#include "store/unsent_changes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the service holds of an earlier send of a local quotation whose answer was lost.
struct EarlierSend {
    bool inDoubt = false;     // an earlier "sendNewCotizacion" of it got no usable answer
    bool serviceSaid = false; // the service could say what it holds
    // Its quotations that are that send, in id order; none that another local copy took.
    std::vector<int32_t> copies;
    // The sends in doubt those copies are (this one among them), in the order they were saved.
    std::vector<int32_t> sends;
    // Every copy and every send the same in everything that is sent: any pairing stores the
    // same.
    bool alike = false;

    bool operator==(const EarlierSend&) const = default;
};

// What the store and the service say about the quotation an editor saves, read once.
struct SaveFacts {
    int32_t id = 0;        // the editor's: 0 never saved, < 0 only here, > 0 the service's
    int32_t adoptedId = 0; // the service's copy the worker took this local quotation for
    // The service's quotation this local one is an unsent change of (0: none).
    int32_t changeOf = 0;
    // The stored copy of the quotation (of the adopted id when there is one): its invoice, and
    // whether it differs from what the editor opened.
    int32_t storedInvoice = 0;
    std::string storedInvoiceNumber;
    bool changedElsewhere = false;
    WorkPrint storedWork; // the stored copy's work, as the base of a change kept unsent
    EarlierSend earlier;

    // The quotation the save is of: the service's one the local id stands for, else the id.
    int32_t target() const { return adoptedId != 0 ? adoptedId : changeOf != 0 ? changeOf : id; }
};

// The person's answers to the questions a save may ask; nullopt: not asked yet.
struct SaveAnswers {
    std::optional<bool> saveAsNew; // invoiced at another counter: the work as a new quotation?
    std::optional<bool> overwrite; // changed at another counter: save over it?
    std::optional<bool> sendAsNew; // the earlier send matches copies that differ: send as new?
};

enum class SaveQuestion { None, InvoicedElsewhere, ChangedElsewhere, UnclearCopy };

struct SaveDecision {
    SaveQuestion ask = SaveQuestion::None; // asked first; then decided again with the answer
    bool store = true;                     // false: nothing is stored nor sent
    bool asNew = false;     // the work becomes a new quotation; the stored one stays as it is
    int32_t sendAs = 0;     // the id the work goes out under (0: a new identity)
    bool send = true;       // false: stored here only
    bool dropDoubt = false; // the earlier send never arrived
    // The local quotation the work stays under when the upload fails; once sent, the service's
    // copy takes its place. 0: the id it goes out under.
    int32_t localCopy = 0;
    int32_t renumberFrom = 0; // the local id the window still shows for sendAs
    // When the upload fails, the work is kept under a new local id as an unsent change of this
    // quotation of the service, never stored over the service's copy (0: not so).
    int32_t keepAsChangeOf = 0;
    bool dropChange = false; // the local quotation stops being a change: it goes out as new

    bool operator==(const SaveDecision&) const = default;
};

// How a save goes, from what is known: facts in, decision out; nothing read, nothing written.
SaveDecision decideSave(const SaveFacts& facts, const SaveAnswers& answers);
