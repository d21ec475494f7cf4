// The person answering boxes, from whatever event loop runs.
#include "gui/editor/client_picker.h"
#include "gui/token_dialog.h"
#include "journal.h"
#include "keys.h"
#include "person.h"
#include "store/client_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

// Each call makes at most one move and returns, so the loop that is running can handle the keys
// before the next. The token dialog and the client picker are answered in stages kept in
// boxStage_; any other box goes to answerMessageBox.
void Person::answerBox(QWidget* modal) {
    // box_ is a QPointer and turns null when its box is destroyed, so a new box at the same
    // address still starts afresh.
    if (modal != box_.data()) {
        box_ = modal;
        boxTicks_ = 0;
        boxTries_ = 0;
        boxStage_ = 0;
        boxCareful_ = chance(0.2);
        boxReadTicks_ = boxCareful_ ? random(8, 30) : random(1, 4);
        // The same box again at once: the person slows down (up to some seconds) instead of
        // filling the journal while the program waits, say, for room on the disk.
        auto* message = qobject_cast<QMessageBox*>(modal);
        const QString text = message ? message->text() : modal->windowTitle();
        const bool again =
            text == lastBoxText_ && lastBoxClock_.isValid() && lastBoxClock_.elapsed() < 5000;
        // The clock runs from when the earlier box was first seen, not from when it closed. Each
        // repeat doubles the reading time: 3 ticks become 12 at the second repeat, and six
        // doublings are the most.
        boxRepeats_ = again ? std::min(boxRepeats_ + 1, 6) : 0;
        boxReadTicks_ <<= boxRepeats_;
        lastBoxText_ = text;
        lastBoxClock_.start();
    }
    if (++boxTicks_ < boxReadTicks_)
        return;
    // By default the next call acts again; a branch that needs longer sets a later tick below.
    boxReadTicks_ = boxTicks_ + 1;
    const auto note = [this](const QString& text, const QString& answer) {
        Json::Value line;
        line["kind"] = "box";
        line["text"] = text.toStdString();
        line["answer"] = answer.toStdString();
        journal_.write(line);
    };

    if (auto* token = qobject_cast<TokenDialog*>(modal)) {
        if (boxStage_ == 0) {
            token->tokenEdit()->setFocus(Qt::OtherFocusReason);
            // Selects what is already there, so the typed token replaces it.
            press(Qt::Key_A, Qt::ControlModifier);
        } else if (boxStage_ == 1) {
            type(QString::fromStdString(options_.token));
        } else if (boxStage_ == 2) {
            note("Ingrese el Token de su cuenta Quiltra", "Aceptar");
            press(Qt::Key_Return);
        } else {
            boxReadTicks_ = boxTicks_ + 30; // then again from the start
            // The increment below brings this to 0, so a dialog still open after Enter is filled
            // in again.
            boxStage_ = -1;
        }
        ++boxStage_;
        return;
    }

    if (auto* picker = qobject_cast<ClientPicker*>(modal)) {
        if (boxStage_ == 0) {
            // Stays in this stage, looking again each tick until the filter has the focus; from
            // tick 60 it types regardless.
            if (QApplication::focusWidget() != picker->filter() && boxTicks_ < 60)
                return;
            std::string word;
            if (!clientList.empty()) {
                const Cliente& client = clientList[static_cast<size_t>(
                    random(0, static_cast<int>(clientList.size()) - 1))];
                // Without a space, find gives npos and the whole name is typed.
                word = client.nombre.substr(0, client.nombre.find(' '));
            }
            type(QString::fromStdString(word));
            note("Lista de Clientes", QString::fromStdString(word));
            boxStage_ = 1;
        } else if (boxStage_ == 1) {
            press(Qt::Key_Return);
            boxStage_ = 2;
            boxReadTicks_ = boxTicks_ + 10;
        } else {
            // Nobody matched: the person gives up on a client.
            note("Lista de Clientes", "Escape");
            press(Qt::Key_Escape);
            boxReadTicks_ = boxTicks_ + 10;
            // The fourth Escape is followed by a direct reject, so the picker cannot hold the
            // person forever.
            if (++boxTries_ > 3)
                picker->reject();
        }
        return;
    }
    answerMessageBox(modal);
}

void Person::answerMessageBox(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QString text = box ? box->text() : modal->windowTitle();
    if (text.isEmpty())
        text = QString::fromLatin1(modal->metaObject()->className());
    bool escape = boxTries_ >= 2;
    if (box && boxCareful_ && box->buttons().size() > 1) {
        // Careful: no new copy of a quotation, no invoice that may already exist.
        const bool asNew = text.contains("nueva");
        const bool doubtful = text.contains("puede que exista") || text.contains("habrá dos");
        // chance is drawn only when nothing before it decided, so reordering these terms shifts
        // every later draw of the same seed.
        escape = escape || asNew || doubtful || chance(0.15);
    }
    if (!box)
        escape = boxTries_ % 2 == 0; // a box it does not know: Escape, then Enter
    QString answer = escape ? "Escape" : "Enter";
    if (box) {
        // The button only gives the journal its wording; the answer itself is the key pressed at
        // the end.
        QAbstractButton* button = escape ? box->escapeButton() : box->defaultButton();
        if (!button && box->buttons().size() == 1)
            button = box->buttons().front();
        // With no default button, Enter is taken to press the focused one.
        if (!button && !escape)
            button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button)
            answer = button->text();
    }
    Json::Value line;
    line["kind"] = "box";
    line["text"] = text.toStdString();
    line["answer"] = answer.toStdString();
    journal_.write(line);
    ++boxTries_;
    boxReadTicks_ = boxTicks_ + 10; // what it runs may take a while to close it
    // Six keys are tried; the seventh visit presses none and rejects the dialog instead.
    if (boxTries_ > 6) {
        Json::Value confused;
        confused["kind"] = "confused";
        confused["what"] = "a box would not close: " + text.toStdString();
        journal_.write(confused);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        return;
    }
    press(escape ? Qt::Key_Escape : Qt::Key_Return);
}
