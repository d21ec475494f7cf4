/*
 * Builds a fixed-size box holding an icon, a line of text and one button that accepts the dialog,
 * each placed by hand in dialog units.
 */
#include "gui/about_dialog.h"

#include "gui/dialog_units.h"
#include "gui/program_icons.h"

#include <QLabel>
#include <QPushButton>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("103");
    setWindowTitle("Acerca de quiltra-puntodeventa");
    setFont(dialogFont());
    // Measured after setFont, because the units come from the metrics of the font in force here.
    const DialogUnits du(font());
    setFixedSize(du.x(170), du.y(62));
    auto* icon = new QLabel(this); // owned by the dialog, like every control below
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    icon->setGeometry(du.rect(14, 14, 21, 20));
    auto* text = new QLabel("quiltra-puntodeventa, Versión 1.0", this);
    text->setGeometry(du.rect(42, 14, 114, 8));
    auto* ok = new QPushButton("Aceptar", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    ok->setGeometry(du.rect(113, 41, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
