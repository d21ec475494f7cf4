#include "gui/editor/client_picker.h"

#include "gui/dialog_layout.h"
#include "gui/dialog_units.h"
#include "gui/text_conversion.h"
#include "search/search_text.h"
#include "store/client_store.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

ClientPicker::ClientPicker(QWidget* owner) : QDialog(owner) {
    setObjectName("132");
    setWindowTitle("Dialog");
    setModal(true);
    setFont(dialogFont());
    const DialogUnits du(font());
    resize(du.x(747), du.y(302));

    // Every control is owned by the dialog.
    auto* title = new QLabel("Lista de Clientes", this);
    title->setGeometry(du.rect(374, 6, 70, 8));
    auto* filterLabel = new QLabel("Filtro:", this);
    filterLabel->setGeometry(du.rect(254, 26, 24, 8));
    filter_ = new QLineEdit(this);
    filter_->setObjectName("1032");
    filter_->setGeometry(du.rect(283, 24, 264, 12));
    list_ = new KeyTableView(this);
    list_->setObjectName("1031");
    list_->setGeometry(du.rect(12, 42, 726, 234));
    // A screen reader names the fields by their labels; a table view only by a name of its own.
    list_->setAccessibleName(title->text());
    filterLabel->setBuddy(filter_);
    auto* select = new QPushButton("Seleccionar", this);
    select->setObjectName("1");
    select->setDefault(true);
    select->setGeometry(du.rect(628, 282, 50, 14));
    auto* cancel = new QPushButton("Cancelar", this);
    cancel->setObjectName("2");
    cancel->setAutoDefault(false);
    cancel->setGeometry(du.rect(682, 282, 50, 14));

    clientTable_.attach(list_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char* column : {"Id", "Doc", "Alias", "Nombre", "Dirección"})
        clientTable_.addColumn(column);
    const int widths[] = {100, 100, 100, 400, 400};
    for (int column = 0; column < 5; ++column)
        clientTable_.setColumnWidth(column, widths[column]);

    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& text) { fillClientList(toUtf8(text.left(255))); });
    connect(select, &QPushButton::clicked, this, [this] {
        if (const int row = clientTable_.selectedRow(); row >= 0)
            choose(row);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { choose(index.row()); });
    connect(list_->rowKeys(), &RowKeys::rowEntered, this, [this](int row) { choose(row); });
    filter_->installEventFilter(this);
    fillClientList("");
    filter_->setFocus();
    rememberLayout(this);
    // Laid out for a larger screen than some counters have: scaled down to fit it.
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() * 0.95;
        if (width() > room.width() || height() > room.height())
            resize(std::min(width(), room.width()), std::min(height(), room.height()));
    }
}

ClientPicker::~ClientPicker() {
    forgetLayout(this);
}

void ClientPicker::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    applyLayout(this, rect());
}

bool ClientPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QCoreApplication::sendEvent(list_, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ClientPicker::fillClientList(const std::string& filterText) {
    clientTable_.clearRows();
    const std::vector<std::string> words = splitSearchWords(normalizeSearchText(filterText));
    std::vector<std::vector<std::string>> rows;
    for (const Cliente& client : clientList) {
        if (!containsAllWords(client.buscables, words))
            continue;
        rows.push_back({std::to_string(client.id), client.numdoc, client.alias, client.nombre,
                        client.direccion});
    }
    clientTable_.appendRows(rows);
}

void ClientPicker::choose(int row) {
    if (row < 0 || row >= clientTable_.rowCount || result() == QDialog::Accepted)
        return;
    chosenId_ = clientTable_.numberInCell(0, row);
    accept();
}

int32_t pickClient(QWidget* owner) {
    ClientPicker picker(owner);
    if (picker.exec() != QDialog::Accepted)
        return -1;
    return picker.chosenId();
}
