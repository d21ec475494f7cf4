/*
 * Builds a window that shows an item's title and description as plain text. Both are copied from
 * the catalogue once, in the constructor, so an open window keeps its text when the catalogue
 * changes. openItemTextViewer shows it without blocking the caller and has it freed on closing.
 */
#include "gui/item_text_viewer.h"

#include "gui/dialog_units.h"
#include "gui/text_conversion.h"
#include "store/catalog_store.h"

#include <QPlainTextEdit>
#include <QPushButton>

ItemTextViewer::ItemTextViewer(int32_t itemId, QWidget* owner) : QDialog(owner), itemId_(itemId) {
    setObjectName("133");
    setFont(dialogFont());
    const DialogUnits du(font());
    resize(du.x(309), du.y(308));

    std::string titulo;
    std::string detalle;
    // An item that is not in the catalogue leaves both texts empty, and the window still opens.
    if (const int position = findItem(itemId); position >= 0) {
        titulo = itemCatalog.items[static_cast<size_t>(position)].titulo;
        detalle = itemCatalog.items[static_cast<size_t>(position)].detalle;
    }
    setWindowTitle(toUtf16(titulo));

    auto* text = new QPlainTextEdit(this); // owned by the dialog
    text->setObjectName("1033");
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap); // long lines scroll sideways
    text->setPlainText(toUtf16(titulo + "\n\n" + detalle));
    text->setGeometry(du.rect(8, 6, 294, 276));
    text->setAccessibleName("Texto del item"); // no label: the box fills the window

    auto* cancel = new QPushButton("Cancelar", this);
    cancel->setObjectName("2");
    cancel->setDefault(true);
    cancel->setGeometry(du.rect(252, 288, 50, 14));
    // Closing through reject also honours WA_DeleteOnClose, so this button frees a viewer opened
    // by openItemTextViewer.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void openItemTextViewer(int32_t itemId, QWidget* owner) {
    auto* viewer = new ItemTextViewer(itemId, owner); // deletes itself when closed
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
}
