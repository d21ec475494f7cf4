/*
 * Works the main window from the keyboard as a cashier would, following a random plan of small
 * steps, at most one a timer tick. When the queue is empty tick() has planNextAction() fill it,
 * and runStep() runs the front step, which finishes, asks to be run again, or fails and drops the
 * plan for a recovery. The planning methods mostly queue closures through the add helpers, so
 * their checks see the window as it is when the step runs. editor_ is the tab the steps work on,
 * and the journal lines around a save or an invoice tell what was tried and what came of it.
 */
#include "person.h"

#include "gui/busy_request.h"
#include "gui/editor/quotation_editor.h"
#include "gui/main_window.h"
#include "gui/quotation_list_page.h"
#include "journal.h"
#include "keys.h"
#include "store/catalog_store.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

Json::Value linesOf(const EditorContents& contents) {
    // Made an array from the start, so that an editor with no rows is journaled as [] and not
    // null. Each row becomes a pair: item 12, quantity 3 is [12,3].
    Json::Value lines(Json::arrayValue);
    for (const LineQuantity& row : contents.rows) {
        Json::Value line(Json::arrayValue);
        line.append(row.iditem);
        line.append(row.cant);
        lines.append(line);
    }
    return lines;
}

bool listed(const MainWindow& window, const QuotationEditor* editor) {
    // A QPointer whose editor was deleted arrives here as null and so counts as closed.
    if (!editor)
        return false;
    const auto& open = window.openEditors();
    return std::any_of(open.begin(), open.end(),
                       [editor](const MainWindow::OpenEditor& e) { return e.editor == editor; });
}

} // namespace

Person::Person(MainWindow& window, Journal& journal, InvoiceInHand& invoice, Options options)
    : window_(window), journal_(journal), invoice_(invoice), options_(std::move(options)) {
    // The same seed and life give the same sequence of draws, while a restarted run gets another
    // one. The journal's life must therefore be set before the Person is made.
    std::seed_seq seeds{static_cast<uint32_t>(options_.seed),
                        static_cast<uint32_t>(options_.seed >> 32),
                        static_cast<uint32_t>(journal_.life())};
    rng_.seed(seeds);
    trace_ = std::getenv("COUNTER_DAY_TRACE") != nullptr;
    timer_.setInterval(options_.paceMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
    // Qt never fires a timer again while its own handler runs: a step waiting inside a box's
    // event loop holds the step timer, so the boxes have a timer of their own.
    boxTimer_.setInterval(options_.paceMs);
    QObject::connect(&boxTimer_, &QTimer::timeout, [this] {
        if (QWidget* modal = QApplication::activeModalWidget())
            answerBox(modal);
        else
            box_ = nullptr;
    });
    boxTimer_.start();
}

int Person::random(int low, int high) {
    // Both ends are included. A high below low is raised to low, because the distribution requires
    // an ordered range: random(0, -1) gives 0.
    return std::uniform_int_distribution<int>(low, std::max(low, high))(rng_);
}

bool Person::chance(double p) {
    return std::bernoulli_distribution(p)(rng_);
}

void Person::tick() {
    // A box is up: the box timer answers it.
    if (QApplication::activeModalWidget())
        return;
    // No step starts while another step or a UI request is under way. With tracing on, every
    // hundredth held tick tells which of the two it is.
    if (inStep_ || uiRequestRunning()) {
        if (trace_ && ++heldTicks_ % 100 == 0)
            std::fprintf(stderr, "held: %s\n", inStep_ ? "a step" : "a request");
        return;
    }
    // The offscreen platform makes no window active again when a drop-down list closes.
    if (!QApplication::activePopupWidget() && window_.isVisible() &&
        QApplication::activeWindow() != &window_)
        QApplication::setActiveWindow(&window_);
    if (plan_.empty()) {
        // Checked only once the plan is empty, so a person told to stop still finishes what is
        // queued.
        if (!acting_)
            return;
        recovering_ = false;
        std::error_code error;
        // The quiet file is looked at between plans, never in the middle of a sale. One "idle"
        // line is written until the file is gone again. An error in looking reads as no file and
        // does not throw.
        if (std::filesystem::exists(options_.quietFile, error)) {
            if (!idleJournaled_) {
                Json::Value line;
                line["kind"] = "idle";
                journal_.write(line);
                idleJournaled_ = true;
            }
            return;
        }
        idleJournaled_ = false;
        planNextAction();
        if (plan_.empty())
            return;
    }
    runStep();
}

void Person::runStep() {
    // The clock and the count belong to one step through all its waits; the first run sees a count
    // of 1.
    if (!stepStarted_) {
        stepClock_.start();
        stepStarted_ = true;
        stepCount_ = 0;
    }
    ++stepCount_;
    if (trace_ && stepCount_ == 1)
        std::fprintf(stderr, "step: %s\n", plan_.front().name.c_str());
    // Taken off the queue before it runs, because a step may itself rebuild or trim plan_. A step
    // that waits goes back to the front, ahead of whatever is queued.
    Step step = std::move(plan_.front());
    plan_.pop_front();
    inStep_ = true;
    const Outcome outcome = step.run();
    inStep_ = false;
    if (outcome == Outcome::Wait) {
        plan_.push_front(std::move(step));
        return;
    }
    stepStarted_ = false;
    if (outcome == Outcome::Fail)
        fail(step.name);
}

void Person::fail(const std::string& what) {
    Json::Value line;
    line["kind"] = "confused";
    line["what"] = what;
    journal_.write(line);
    plan_.clear();
    stepStarted_ = false;
    editor_ = nullptr;
    firstEditor_ = nullptr;
    // A failure during a recovery only empties the plan, so that recoveries cannot chain for ever;
    // the next tick with nothing queued clears the flag and plans a new action.
    if (!recovering_) {
        recovering_ = true;
        planRecovery();
    }
}

void Person::planRecovery() {
    addKey("Escape", Qt::Key_Escape);
    addPause(3);
    addKey("Escape", Qt::Key_Escape);
    add("back to the list", [this] {
        QTabWidget* tabs = window_.tabControl();
        if (tabs->count() < 2 || tabs->currentIndex() == 1)
            return Outcome::Done;
        // The list is tab 1: from tab 3, Ctrl+Shift+Tab twice, and the third run finds it. After
        // 20 runs the tab is shown directly, so this step never fails the recovery.
        if (stepCount_ <= 20) {
            press(Qt::Key_Tab, tabs->currentIndex() == 0 ? Qt::ControlModifier
                                                         : Qt::ControlModifier | Qt::ShiftModifier);
            return Outcome::Wait;
        }
        // No key reaches the tabs (nothing has the focus): as a hand on the tab would.
        Json::Value line;
        line["kind"] = "confused";
        line["what"] = "the keys did not reach the tabs";
        journal_.write(line);
        window_.showTab(1);
        if (window_.listPage())
            window_.listPage()->focusList();
        return Outcome::Done;
    });
}

void Person::add(std::string name, std::function<Outcome()> run) {
    plan_.push_back({std::move(name), std::move(run)});
}

void Person::addKey(const std::string& name, int key, Qt::KeyboardModifiers mods) {
    add(name, [key, mods] { return press(key, mods) ? Outcome::Done : Outcome::Fail; });
}

void Person::addEditorKey(const std::string& name, int key, Qt::KeyboardModifiers mods) {
    // The editor is checked when the step runs, not when it is queued, so a key meant for an
    // editor that has closed does not land in another tab.
    add(name + " (editor gone)", [this, key, mods] {
        if (!editorOnScreen())
            return Outcome::Fail;
        return press(key, mods) ? Outcome::Done : Outcome::Fail;
    });
}

void Person::addPause(int ticks) {
    // The count is 1 on the first run, so addPause(3) waits three ticks and ends on the fourth,
    // and addPause(0) still takes one tick.
    add("pause", [this, ticks] { return stepCount_ > ticks ? Outcome::Done : Outcome::Wait; });
}

void Person::addWait(const std::string& name, std::function<bool()> ready, int timeoutMs) {
    add("waiting: " + name, [this, ready = std::move(ready), timeoutMs] {
        // Tested before the clock, so a condition that came true late still passes. The time runs
        // from the step's first run, not from when it was queued.
        if (ready())
            return Outcome::Done;
        return stepClock_.elapsed() > timeoutMs ? Outcome::Fail : Outcome::Wait;
    });
}

void Person::addFocusOn(const std::string& name, const QString& objectName, int maxTabs) {
    add("tabbing to " + name, [this, objectName, maxTabs] {
        if (!editorOnScreen())
            return Outcome::Fail;
        QWidget* focus = QApplication::focusWidget();
        // The name alone is not enough, since another open editor can have a field of the same
        // name; the focus must be inside editor_.
        if (focus && focus->objectName() == objectName && editor_->isAncestorOf(focus))
            return Outcome::Done;
        // Each run checks the focus, then sends one Tab. With maxTabs 20, the 21st run still
        // checks where the twentieth Tab led before it fails.
        if (stepCount_ > maxTabs)
            return Outcome::Fail;
        press(Qt::Key_Tab);
        return Outcome::Wait;
    });
}

bool Person::editorOnScreen() const {
    // A closed editor can stay alive until the event loop deletes it, so a live pointer does not
    // do: it must also be listed as open and be the current tab.
    return editor_ && listed(window_, editor_) &&
           window_.tabControl()->currentWidget() == editor_.data();
}

Json::Value Person::editorState(const std::string& kind, const std::string& action) const {
    Json::Value line;
    line["kind"] = kind;
    if (!action.empty())
        line["action"] = action;
    // editor_ must not be null here, but it need not be listed any more: planGuardar() reads a
    // saved editor this way before it is deleted.
    const EditorContents contents = editor_->contents();
    line["titulo"] = contents.header.titulo;
    line["quotation"] = editor_->quotation().id;
    line["lines"] = linesOf(contents);
    line["tipocobro"] = editor_->chosenPriceList();
    line["nombre"] = contents.header.nombre;
    return line;
}

int Person::listedId(const std::string& titulo, int fallback) const {
    // An empty title would match any untitled row, so it takes the fallback at once. Otherwise the
    // first row with that title in column 2 gives its number from column 0.
    if (!window_.listPage() || titulo.empty())
        return fallback;
    ListTable& table = window_.listPage()->quotationTable();
    for (int row = 0; row < table.rowCount; ++row)
        if (table.cellText(2, row) == titulo)
            return table.numberInCell(0, row);
    return fallback;
}

// --- What the person does next ------------------------------------------------------------

void Person::planNextAction() {
    editor_ = nullptr;
    firstEditor_ = nullptr;
    // An editor left open by a plan that failed is dealt with first, so that open tabs do not pile
    // up.
    for (const auto& open : window_.openEditors())
        if (open.editor) {
            planStray();
            return;
        }
    const int roll = random(0, 99);
    const bool rows = window_.listPage() && window_.listPage()->quotationTable().rowCount > 0;
    // Of 100 rolls, 10 open two sales at once and 18 reopen a quotation. With an empty list those
    // 18 become new sales too: a roll of 20 reopens only if there are rows.
    if (roll < 10)
        planSecondTab();
    else if (roll < 28 && rows)
        planReopen();
    else {
        planNewSale();
        planEnding();
    }
}

void Person::planNewSale() {
    // Seed 7, life 2, fifteenth sale planned gives "V7-2-15". The life keeps titles apart after a
    // restart, when the count begins again; listedId() relies on a title pointing to one sale.
    const std::string title = "V" + std::to_string(options_.seed) + "-" +
                              std::to_string(journal_.life()) + "-" + std::to_string(++saleNumber_);
    add("Ctrl+N", [this] {
        tabsBefore_ = window_.tabControl()->count();
        return press(Qt::Key_N, Qt::ControlModifier) ? Outcome::Done : Outcome::Fail;
    });
    add("a new editor after Ctrl+N", [this] {
        QTabWidget* tabs = window_.tabControl();
        auto* editor = qobject_cast<QuotationEditor*>(tabs->currentWidget());
        // All three must hold, because until the new tab appears the current one may be an older
        // editor, and the later steps would work on the wrong sale.
        if (editor && tabs->count() > tabsBefore_ && editor->openedFor() == 0) {
            editor_ = editor;
            return Outcome::Done;
        }
        return stepClock_.elapsed() > 5000 ? Outcome::Fail : Outcome::Wait;
    });
    planSaleBody(title);
}

void Person::planSaleBody(const std::string& title) {
    if (!title.empty()) {
        addEditorKey("F2", Qt::Key_F2);
        // A code left in "Barcode:" is looked up again whenever the focus leaves it.
        addEditorKey("clearing Barcode", Qt::Key_Backspace);
        addFocusOn("Título", "1005", 20);
        // Selects what the field holds, so that typing replaces it and does not add to it.
        addEditorKey("select the title", Qt::Key_A, Qt::ControlModifier);
        add("typing the title (editor gone)", [this, title] {
            if (!editorOnScreen() || focusName() != "1005")
                return Outcome::Fail;
            type(QString::fromStdString(title));
            return Outcome::Done;
        });
        addEditorKey("F2", Qt::Key_F2);
    }
    addScans(random(1, 8));
    if (chance(0.4)) {
        for (int i = random(1, 3); i > 0; --i) {
            addPause(random(2, 10));
            addEditorKey("quantity", chance(0.5) ? Qt::Key_F7 : Qt::Key_F8,
                         chance(0.3) ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    if (chance(0.25))
        addPriceList(0);
    if (chance(0.25)) {
        addPause(random(2, 10));
        addEditorKey("F6", Qt::Key_F6); // the picker is answered as a box
    }
    if (chance(0.3))
        addScans(random(1, 4));
}

void Person::addPriceList(int leastDowns) {
    addPause(random(2, 10));
    addEditorKey("F5", Qt::Key_F5);
    // Until the list is up, keyTarget() would send Down and Enter to the editor. The wait after
    // Enter is there for the opposite reason: keys sent too soon would still go to the list.
    addWait(
        "the price lists", [] { return QApplication::activePopupWidget() != nullptr; }, 3000);
    for (int i = random(leastDowns, 3); i > 0; --i)
        addKey("Down in the price lists", Qt::Key_Down);
    addKey("Enter in the price lists", Qt::Key_Return);
    addWait(
        "the price lists to close", [] { return QApplication::activePopupWidget() == nullptr; },
        3000);
}

void Person::addScans(int count) {
    for (int i = 0; i < count; ++i) {
        // Bursts now and then, else a few a second.
        addPause(chance(0.3) ? random(0, 1) : random(3, 20));
        add("a scan (editor gone)", [this] {
            if (!editorOnScreen())
                return Outcome::Fail;
            QWidget* focus = QApplication::focusWidget();
            auto* field = qobject_cast<QLineEdit*>(focus);
            // A code the program did not know stays in the field: F2 selects it, the scan
            // replaces it.
            const bool leftOver =
                field && !field->text().isEmpty() && field->selectedText() != field->text();
            if (!focus || focus->objectName() != "1029" || !editor_->isAncestorOf(focus) ||
                leftOver) {
                // F2 is given five tries, one a tick, to bring the focus to the barcode field with
                // its text selected.
                if (stepCount_ > 5)
                    return Outcome::Fail;
                press(Qt::Key_F2);
                return Outcome::Wait;
            }
            std::string code;
            if (chance(0.03)) {
                code = "999" + std::to_string(random(100000, 999999)); // a label nobody knows
            } else if (!itemCatalog.items.empty()) {
                // An item may have no barcode, so up to 20 are drawn until one has; if none does,
                // the code stays empty and nothing is typed.
                for (int tries = 0; tries < 20 && code.empty(); ++tries)
                    code = itemCatalog
                               .items[static_cast<size_t>(
                                   random(0, static_cast<int>(itemCatalog.items.size()) - 1))]
                               .barcode;
            }
            // The running step is already off the queue, so the front one is its own Enter. That
            // name ends in " (editor gone)", added by addEditorKey(), hence the match on its
            // beginning.
            if (code.empty()) {
                // No catalogue yet: nothing to scan, and no Enter on an empty field either.
                if (!plan_.empty() && plan_.front().name.starts_with("Enter after a scan"))
                    plan_.pop_front();
                return Outcome::Done;
            }
            type(QString::fromStdString(code));
            return Outcome::Done;
        });
        addEditorKey("Enter after a scan", Qt::Key_Return);
    }
}

void Person::planEnding() {
    // Out of 100: 62 save, 15 invoice, 12 quote first and 11 cancel. A roll of 76 still invoices;
    // 77 quotes.
    const int roll = random(0, 99);
    if (roll < 62)
        planGuardar();
    else if (roll < 77)
        planFacturar();
    else if (roll < 89)
        planPresupuestar();
    else
        planCancelar();
}

void Person::planGuardar() {
    addPause(random(3, 15));
    add("F9 (editor gone)", [this] {
        if (!editorOnScreen())
            return Outcome::Fail;
        // Journaled before the key, so that a process killed during the save leaves a record of
        // what was being saved.
        attempt_ = editorState("attempt", "guardar");
        journal_.write(attempt_);
        QPointer<QuotationEditor> editor = editor_;
        press(Qt::Key_F9);
        // Still alive until the event loop deletes it: what it saved.
        if (editor && !listed(window_, editor)) {
            afterSave_ = editorState("saved", "");
            afterSave_.removeMember("action");
        } else {
            // Null tells the next step that the editor was not seen to close inside the press, so
            // it must work from attempt_.
            afterSave_ = Json::Value();
        }
        return Outcome::Done;
    });
    add("Guardar to close the editor", [this] {
        if (listed(window_, editor_))
            return stepClock_.elapsed() > 3000 ? Outcome::Fail : Outcome::Wait;
        // What the editor showed after the save comes before what it showed at the attempt. An
        // attempt on quotation 0 titled "V7-2-15" takes the id of the list row with that title, or
        // stays 0 if there is none.
        Json::Value line = afterSave_.isNull() ? attempt_ : afterSave_;
        line["kind"] = "saved";
        line.removeMember("action");
        // The id the editor held once saved; for a save it did not see close, the list's row.
        if (afterSave_.isNull() || line["quotation"].asInt() == 0)
            line["quotation"] = listedId(line["titulo"].asString(), line["quotation"].asInt());
        journal_.write(line);
        editor_ = nullptr;
        return Outcome::Done;
    });
}

void Person::planFacturar() {
    // Items without a price are not invoiced: a price list first, mostly.
    if (chance(0.85))
        addPriceList(1);
    addPause(random(3, 15));
    add("F10 (editor gone)", [this] {
        if (!editorOnScreen())
            return Outcome::Fail;
        attempt_ = editorState("attempt", "facturar");
        journal_.write(attempt_);
        {
            // Set before F10, because JournalingOpener::open() reads it when the invoice is
            // opened. The lock ends before the press: open() takes the same mutex, and would
            // deadlock if it ran inside the press on this thread.
            const std::lock_guard lock(invoice_.mutex);
            invoice_.active = true;
            invoice_.titulo = attempt_["titulo"].asString();
            invoice_.quotation = attempt_["quotation"].asInt();
        }
        QPointer<QuotationEditor> editor = editor_;
        press(Qt::Key_F10);
        {
            const std::lock_guard lock(invoice_.mutex);
            // Whether or not an invoice came, the request ends with the press, so a document
            // opened later is not journaled as this invoice.
            invoice_.active = false;
        }
        // Not invoiced, or its work made a new quotation: the person saves what is shown.
        if (editor && listed(window_, editor)) {
            // planGuardar() adds at the back, so the queued steps are set aside and put behind it.
            // In a two-tab plan the save must come before the return to the first tab.
            std::deque<Step> rest;
            rest.swap(plan_);
            planGuardar();
            plan_.insert(plan_.end(), rest.begin(), rest.end());
        }
        return Outcome::Done;
    });
}

void Person::planPresupuestar() {
    addPause(random(3, 15));
    add("F11 (editor gone)", [this] {
        if (!editorOnScreen())
            return Outcome::Fail;
        // Only the attempt is journaled here; the save or the cancel that follows needs the editor
        // still open, and its own checks fail the plan otherwise.
        journal_.write(editorState("attempt", "presupuestar"));
        press(Qt::Key_F11);
        return Outcome::Done;
    });
    if (chance(0.75))
        planGuardar();
    else
        planCancelar();
}

void Person::planCancelar() {
    addPause(random(3, 15));
    // The barcode field is emptied before the tabbing starts, since a code left in it would be
    // looked up when the focus moves off.
    addEditorKey("F2", Qt::Key_F2);
    addEditorKey("clearing Barcode", Qt::Key_Backspace);
    addFocusOn("Cancelar", "1028", 40);
    addEditorKey("Space on Cancelar", Qt::Key_Space);
    // Any box that the button raises is answered by the box timer while this step waits.
    addWait(
        "Cancelar to close the editor", [this] { return !listed(window_, editor_); }, 3000);
}

void Person::addToList() {
    add("to the list", [this] {
        QTabWidget* tabs = window_.tabControl();
        // The list's tab may not be there yet, so it gets five seconds to appear. Unlike the
        // recovery, this step fails if 20 runs of keys do not reach it.
        if (tabs->count() < 2)
            return stepClock_.elapsed() > 5000 ? Outcome::Fail : Outcome::Wait;
        if (tabs->currentIndex() == 1)
            return Outcome::Done;
        if (stepCount_ > 20)
            return Outcome::Fail;
        press(Qt::Key_Tab, tabs->currentIndex() == 0 ? Qt::ControlModifier
                                                     : Qt::ControlModifier | Qt::ShiftModifier);
        return Outcome::Wait;
    });
}

void Person::addToEditor(const std::string& which) {
    add("to the " + which + " editor", [this] {
        if (!editor_ || !listed(window_, editor_))
            return Outcome::Fail;
        if (window_.tabControl()->currentWidget() == editor_.data())
            return Outcome::Done;
        if (stepCount_ > 20)
            return Outcome::Fail;
        // Forward only: Ctrl+Tab wraps round at the last tab, so the editor is reached from either
        // side.
        press(Qt::Key_Tab, Qt::ControlModifier);
        return Outcome::Wait;
    });
}

void Person::planReopen() {
    addToList();
    add("the keys in the list", [this] {
        QWidget* focus = QApplication::focusWidget();
        QuotationListPage* list = window_.listPage();
        if (list && focus && focus->objectName() == "1001" && list->isAncestorOf(focus))
            return Outcome::Done;
        if (stepCount_ > 12)
            return Outcome::Fail;
        press(Qt::Key_Tab);
        return Outcome::Wait;
    });
    addKey("Home in the list", Qt::Key_Home);
    // Read while planning, so the list page must exist and have rows, as planNextAction() has
    // checked. Five rows give 0 to 4 Downs after Home, and 40 rows give 0 to 12.
    const int rows = window_.listPage()->quotationTable().rowCount;
    for (int i = random(0, std::min(rows - 1, 12)); i > 0; --i)
        addKey("Down in the list", Qt::Key_Down);
    add("Enter in the list", [this] {
        tabsBefore_ = window_.tabControl()->count();
        return press(Qt::Key_Return) ? Outcome::Done : Outcome::Fail;
    });
    add("the quotation reopened", [this] {
        auto* editor = qobject_cast<QuotationEditor*>(window_.tabControl()->currentWidget());
        if (!editor) {
            // An invoiced one shows its invoice; one not yet brought in opens nothing.
            return stepClock_.elapsed() > 3000 ? Outcome::Done : Outcome::Wait;
        }
        editor_ = editor;
        // What to do with the quotation is planned only now that an editor is known to be open.
        // Steps already queued are set aside and go behind the new ones.
        std::deque<Step> rest;
        rest.swap(plan_);
        addScans(random(1, 3));
        if (chance(0.3))
            addEditorKey("quantity", Qt::Key_F8, chance(0.3) ? Qt::ShiftModifier : Qt::NoModifier);
        const int roll = random(0, 99);
        if (roll < 75)
            planGuardar();
        else if (roll < 88)
            planFacturar();
        else
            planCancelar();
        plan_.insert(plan_.end(), rest.begin(), rest.end());
        return Outcome::Done;
    });
}

void Person::planSecondTab() {
    planNewSale();
    add("keeping the first tab", [this] {
        // The second sale overwrites editor_ with its own tab, so the first is kept here, once it
        // is open and filled.
        firstEditor_ = editor_;
        return Outcome::Done;
    });
    // A second sale comes in while the first is not done.
    planNewSale();
    planEnding();
    add("back to the first tab", [this] {
        // The second sale's ending may have left editor_ null or on its own tab. firstEditor_ is
        // null if the first editor has been deleted, and the plan then fails.
        editor_ = firstEditor_;
        return editor_ ? Outcome::Done : Outcome::Fail;
    });
    addToEditor("first");
    addScans(random(1, 3));
    planGuardar();
}

void Person::planStray() {
    for (const auto& open : window_.openEditors())
        if (open.editor) {
            // Takes the first open editor only; others still open are met the next time
            // planNextAction() looks.
            editor_ = open.editor;
            break;
        }
    addToEditor("open");
    add("F2 in the open editor", [this] {
        if (!editorOnScreen())
            return Outcome::Fail;
        press(Qt::Key_F2);
        return Outcome::Done;
    });
    if (chance(0.6))
        planGuardar();
    else
        planCancelar();
}
