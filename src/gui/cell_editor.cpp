/*
 * Lays a line edit over one table cell and turns every handled way of leaving it into a single
 * commit or discard. openCellEditor records the cell in table.cellEdit and puts a filter on the
 * box; the filter acts on the first of Enter, Escape, loss of focus or a private commit event. A
 * commit writes the text to the model and then calls onCellEdited. commitOpenCellEdit goes through
 * the same filter, so a commit from outside obeys the same once-only flag.
 */
#include "gui/cell_editor.h"

#include "gui/text_conversion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

// Registered at run time, so the number cannot clash with another event type registered in the
// program.
const QEvent::Type CommitNowEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Enter, Escape and the loss of focus, handled once.
class CellEditFilter : public QObject {
  public:
    CellEditFilter(QLineEdit* box, ListTable& table) : QObject(box), box_(box), table_(table) {}

    bool eventFilter(QObject*, QEvent* event) override {
        // Moving the focus or hiding the box can send it a FocusOut from inside the handlers
        // below. They set closed_ first, so Enter does not commit twice and Escape does not end up
        // committing.
        if (closed_)
            return false;
        if (event->type() == CommitNowEvent) {
            closed_ = true;
            commitCellEdit(box_, table_);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The keys that close the box give the list back the focus, to go on by keys.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                closed_ = true;
                focusList();
                commitCellEdit(box_, table_);
                return true;
            }
            if (key == Qt::Key_Escape) {
                closed_ = true;
                focusList();
                close();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Not swallowed, since the line edit has its own work to do on losing the focus.
            closed_ = true;
            commitCellEdit(box_, table_);
        }
        return false;
    }

    void focusList() {
        if (QTableView* view = table_.view())
            view->setFocus(Qt::OtherFocusReason);
    }

    void close() {
        box_->hide();
        // Deferred, because the box is still delivering the event and owns this filter: deleting
        // it here would destroy both in mid-call.
        box_->deleteLater();
    }

  private:
    QLineEdit* box_;
    ListTable& table_;
    bool closed_ = false;
};

} // namespace

void openCellEditor(ListTable& table, int row, int column) {
    if (row < 0 || row >= table.rowCount || column != table.editableColumn || !table.view())
        return;
    // Must come before the assignments below: the old box is written to whatever cell
    // table.cellEdit names at that moment.
    if (table.cellEdit.box)
        commitOpenCellEdit(table);
    table.cellEdit.column = column;
    table.cellEdit.row = row;
    QTableView* view = table.view();
    const QRect cell = view->visualRect(table.model()->index(row, column));
    auto* box = new QLineEdit(view->viewport()); // owned by the viewport
    box->setObjectName("101");
    box->setGeometry(cell);
    box->setText(toUtf16(table.cellText(column, row)).left(255));
    box->setMaxLength(255);
    // Named by its column ("Cant"), as a reader names the cell it covers.
    box->setAccessibleName(
        table.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    table.cellEdit.box = box;
    box->installEventFilter(new CellEditFilter(box, table));
    box->show();
    box->setFocus();
    box->selectAll();
}

void commitCellEdit(QLineEdit* editBox, ListTable& table) {
    const std::string text = toUtf8(editBox->text().left(255));
    const int row = table.cellEdit.row;
    editBox->hide();
    editBox->deleteLater();
    // The table may have fewer rows than when the box opened; the box still closes, but its text
    // is dropped.
    if (row < 0 || row >= table.rowCount)
        return;
    table.model()->setText(row, table.cellEdit.column, toUtf16(text));
    if (table.onCellEdited)
        table.onCellEdited(row, text, table.callbackContext);
}

void commitOpenCellEdit(ListTable& table) {
    if (QLineEdit* box = table.cellEdit.box) {
        QEvent commit(CommitNowEvent);
        // sendEvent delivers at once, so the text is in the table when this returns.
        QCoreApplication::sendEvent(box, &commit);
    }
}
