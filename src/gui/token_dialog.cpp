/*
 * Builds the modal dialog that takes the account token, laid out in dialog units. askForToken runs
 * it and returns what the button handlers stored in enteredToken_, while the window's close button
 * goes through closeEvent to onClosed instead.
 */
#include "gui/token_dialog.h"

#include "core/process_exit.h"
#include "core/settings.h"
#include "gui/dialog_units.h"
#include "gui/text_conversion.h"
#include "platform/qt/modal_box.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {
// The web site where the account and its token live: the service's own host.
QString serviceSite() {
    // Only the scheme and the authority are kept, so a port in the setting stays and its path is
    // dropped.
    const QUrl url(QString::fromStdString(settings().serviceBaseUrl));
    return url.scheme() + "://" + url.authority() + "/";
}
} // namespace

TokenDialog::TokenDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("129");
    setWindowTitle(QString());
    setModal(true);
    setFont(dialogFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits du(font());
    setFixedSize(du.x(309), du.y(203));

    // Every control is owned by the dialog.
    auto* ok = new QPushButton("Aceptar", this);
    ok->setObjectName("1");
    // Enter in the token field presses this button.
    ok->setDefault(true);
    ok->setGeometry(du.rect(61, 170, 50, 14));
    auto* demo = new QPushButton("Usar Token de Demostración", this);
    demo->setObjectName("2");
    demo->setEnabled(false);
    demo->setGeometry(du.rect(143, 170, 111, 14));

    auto* heading = new QLabel("Ingrese el Token de su cuenta Quiltra", this);
    heading->setGeometry(du.rect(82, 17, 142, 8));

    auto* account = new QLabel(
        "Para obtener un Token necesita una cuenta en el sitio web:\n" + serviceSite() +
            "\n\nSi no tiene una cuenta en ese sitio, debe crearla para poder continuar.",
        this);
    account->setWordWrap(true);
    account->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    account->setGeometry(du.rect(43, 38, 224, 42));

    auto* howTo = new QLabel(
        "Una vez que ha ingresado al sitio web con sus credenciales,\nvaya a la sección "
        "\"Configurar\", y busque la opción \"Token\" en la parte inferior del menú.\n\nCopie "
        "el Token y péguelo en la casilla de abajo.",
        this);
    howTo->setWordWrap(true);
    howTo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    howTo->setGeometry(du.rect(43, 89, 230, 49));

    edit_ = new QLineEdit(this);
    edit_->setObjectName("1000");
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMaxLength(999);
    edit_->setGeometry(du.rect(41, 145, 231, 14));
    heading->setBuddy(edit_); // what a screen reader calls the field
    // Its title bar says nothing: a screen reader announces it by its heading.
    setAccessibleName(heading->text());

    connect(ok, &QPushButton::clicked, this, [this] {
        // Stored before done(), which ends the modal run, because askForToken reads the token
        // right after it. The text is neither trimmed nor checked, so an empty field gives an
        // empty string.
        enteredToken_ = toUtf8(edit_->text());
        done(1);
    });
    connect(demo, &QPushButton::clicked, this, [this] {
        enteredToken_ = settings().demoToken;
        done(2);
    });
    // Set as a default during construction, so a caller that wants another effect must assign
    // onClosed afterwards.
    onClosed = [] { endProcess(0); };
    edit_->setFocus();
}

void TokenDialog::closeEvent(QCloseEvent* event) {
    // Refused first, so that the dialog stays open if onClosed is empty or returns.
    event->ignore();
    if (onClosed)
        onClosed();
}

// QDialog turns Escape into reject(), whose own version would end the modal run with no token
// entered.
void TokenDialog::reject() {}

std::string askForToken(QWidget* owner) {
    // The dialog lives only for this call, so the token is returned as a copy and not by
    // reference.
    TokenDialog dialog(owner);
    runModal(dialog);
    return dialog.enteredToken();
}
