#include "gui/cell_editor.h"

#include "gui/text_conversion.h"

#include <QEvent>
#include <QKeyEvent>

QPointer<QLineEdit> activeCellEditor;
int editedRow = -1;
int editedColumn = -1;

namespace {

// Enter, Escape and the loss of focus, handled once.
class CellEditFilter : public QObject {
  public:
    CellEditFilter(QLineEdit* box, ListTable& table) : QObject(box), box_(box), table_(table) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (closed_)
            return false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                closed_ = true;
                commitCellEdit(box_, table_);
                return true;
            }
            if (key == Qt::Key_Escape) {
                closed_ = true;
                close();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            closed_ = true;
            commitCellEdit(box_, table_);
        }
        return false;
    }

    void close() {
        box_->hide();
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
    editedColumn = column;
    editedRow = row;
    QTableView* view = table.view();
    const QRect cell = view->visualRect(table.model()->index(row, column));
    auto* box = new QLineEdit(view->viewport()); // owned by the viewport
    box->setObjectName("101");
    box->setGeometry(cell);
    box->setText(toUtf16(table.cellText(column, row)).left(255));
    box->setMaxLength(255);
    QObject::connect(box, &QObject::destroyed, [] { activeCellEditor = nullptr; });
    activeCellEditor = box;
    box->installEventFilter(new CellEditFilter(box, table));
    box->show();
    box->setFocus();
    box->selectAll();
}

void commitCellEdit(QLineEdit* editBox, ListTable& table) {
    const std::string text = toUtf8(editBox->text().left(255));
    table.model()->setText(editedRow, editedColumn, toUtf16(text));
    if (table.onCellEdited)
        table.onCellEdited(editedRow, text, table.callbackContext);
    editBox->hide();
    editBox->deleteLater();
}
