#include "gui/editor/client_picker.h"

#include "gui/dialog_units.h"
#include "gui/text_conversion.h"
#include "gui/touch_support.h"
#include "platform/qt/modal_box.h"
#include "search/search_text.h"
#include "store/client_store.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

ClientPicker::ClientPicker(QWidget* owner) : QDialog(owner) {
    setObjectName("132");
    setWindowTitle("Dialog");
    setModal(true);
    setFont(dialogFont());
    const DialogUnits du(font());

    // Qt's layouts: shrunk to a small screen, the buttons keep their texts side by side and the
    // columns share the width left instead of running off. Every control is owned by the
    // dialog; the layouts only place them.
    auto* title = new QLabel("Lista de Clientes", this);
    title->setAlignment(Qt::AlignCenter);
    auto* filterLabel = new QLabel("Filtro:", this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName("1032");
    filter_->setMinimumWidth(du.x(120));
    filterLabel->setBuddy(filter_);
    list_ = new KeyTableView(this);
    list_->setObjectName("1031");
    // A screen reader names the fields by their labels; a table view only by a name of its own.
    list_->setAccessibleName(title->text());
    // Announced by its heading as it opens, not by the bare title it keeps.
    setAccessibleName(title->text());
    // Said only when a scan was kept: what the person scanned is not lost.
    scanNote_ = new QLabel(this);
    scanNote_->setWordWrap(true);
    scanNote_->hide();
    auto* select = new QPushButton("Seleccionar", this);
    select->setObjectName("1");
    select->setDefault(true);
    select->setMinimumWidth(du.x(50));
    select->setMinimumHeight(fingerHeight); // opened from the editor, hit by the same finger
    auto* cancel = new QPushButton("Cancelar", this);
    cancel->setObjectName("2");
    cancel->setAutoDefault(false);
    cancel->setMinimumWidth(du.x(50));
    cancel->setMinimumHeight(fingerHeight);

    auto* filterRow = new QHBoxLayout;
    filterRow->addStretch(254);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filter_, 264);
    filterRow->addStretch(200);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(select);
    buttonRow->addWidget(cancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(title);
    root->addLayout(filterRow);
    root->addWidget(list_, 1);
    root->addWidget(scanNote_);
    root->addLayout(buttonRow);

    clientTable_.attach(list_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char* column : {"Id", "Doc", "Alias", "Nombre", "Dirección"})
        clientTable_.addColumn(column);
    for (int column = 0; column < 3; ++column)
        clientTable_.setColumnWidth(column, 100);
    // The name and the address share what the others leave, so no column runs off.
    for (const int column : {3, 4})
        list_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);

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
    scanCatcher_ = new ScanCatcher(filter_, [this](const QString& code) { keepScan(code); });
    for (QWidget* control : std::initializer_list<QWidget*>{filter_, list_, select, cancel})
        control->installEventFilter(this);
    fillClientList("");
    filter_->setFocus();
    // Designed for a larger screen than some counters have: as much of it as the screen gives.
    QSize size(du.x(747), du.y(302));
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size.expandedTo(minimumSizeHint()));
}

bool ClientPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Typed on the list or a button, text goes on in the filter, as a scan's Enter does.
    if (scanCatcher_->takeKey(*key)) {
        if (watched != filter_)
            filter_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched != filter_)
        return QDialog::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QCoreApplication::sendEvent(list_, event);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const int row = clientTable_.selectedRow(); row >= 0)
            choose(row);
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void ClientPicker::keepScan(const QString& code) {
    keptScans_.append(code);
    scanNote_->setText("Código escaneado: " + keptScans_.join(", ") +
                       ". Se agrega a la cotización al cerrar esta lista.");
    scanNote_->show();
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
    clientTable_.selectRow(clientTable_.rowCount > 0 ? 0 : -1);
}

void ClientPicker::choose(int row) {
    if (row < 0 || row >= clientTable_.rowCount || result() == QDialog::Accepted)
        return;
    chosenId_ = clientTable_.numberInCell(0, row);
    accept();
}

ClientChoice pickClient(QWidget* owner) {
    ClientPicker picker(owner);
    const bool chosen = runModal(picker) == QDialog::Accepted;
    return {chosen ? picker.chosenId() : -1, picker.keptScans()};
}
