/*
 * Tests the helpers under the windows: dialog scaling, the list table with its in-place cell
 * editor, the item text viewer, the document opener and the message boxes. They drive real Qt
 * widgets and send events straight to them, then run the event loop until the expected effect
 * shows, since edit boxes, tooltips and started programs finish later. The catalogue and the
 * environment variables are shared by the whole process, so the tests that change them clear them
 * at the end.
 */
#include "gui/cell_editor.h"
#include "gui/dialog_layout.h"
#include "gui/item_text_viewer.h"
#include "gui/list_table.h"
#include "platform/qt/qt_document_opener.h"
#include "platform/qt/qt_prompts.h"
#include "support/catalogue.h"
#include "support/temp_dir.h"

#include "store/catalog_store.h"
#include "support/qt_app.h"
#include <fstream>

#include <QComboBox>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolTip>

TEST(DialogLayout, ScalesChildrenProportionallyAndCombosKeepTheirHeight) {
    // The rectangle holds edges, not a size. Both factors are 2 here (800/400 and 600/300), so
    // every edge doubles.
    EXPECT_EQ(scaledRect({10, 20, 110, 45}, 800, 600, 400, 300, false),
              (LayoutRect{20, 40, 220, 90}));
    // With the last argument true the height stays as it was: the top goes to 40 and the bottom is
    // 40 + 25 = 65, not 90.
    EXPECT_EQ(scaledRect({10, 20, 110, 45}, 800, 600, 400, 300, true),
              (LayoutRect{20, 40, 220, 65}));
    // Position and size are cut to whole pixels separately: left 3 * 1.25 gives 3, width 7 * 1.25
    // gives 8, so the right edge is 11. Scaling the right edge itself would give 12.
    EXPECT_EQ(scaledRect({3, 3, 10, 10}, 500, 500, 400, 300, false), (LayoutRect{3, 5, 11, 16}));

    QWidget dialog;
    dialog.resize(400, 300);
    QWidget edit(&dialog);
    edit.setGeometry(10, 20, 100, 25);
    QComboBox combo(&dialog);
    combo.setGeometry(200, 100, 80, 24);
    // The geometry at this moment, in a dialog of 400 by 300, is the base that the later calls
    // scale from.
    rememberLayout(&dialog);

    applyLayout(&dialog, QRect(0, 0, 800, 600));
    EXPECT_EQ(edit.geometry(), QRect(20, 40, 200, 50));
    EXPECT_EQ(combo.geometry(), QRect(400, 200, 160, 24));

    applyLayout(&dialog, QRect(0, 0, 0, 600)); // ignored
    EXPECT_EQ(edit.geometry(), QRect(20, 40, 200, 50));

    forgetLayout(&dialog);
    applyLayout(&dialog, QRect(0, 0, 400, 300)); // forgotten: nothing moves
    EXPECT_EQ(edit.geometry(), QRect(20, 40, 200, 50));
}

// Scaled down for a small screen, a button keeps the width its text needs, about its centre,
// and stays inside the dialog.
TEST(DialogLayout, AButtonShrunkBelowItsTextKeepsItsWidthInsideTheDialog) {
    QWidget dialog;
    dialog.resize(400, 300);
    QPushButton middle("Seleccionar", &dialog);
    const int needed = middle.sizeHint().width();
    // Centred on x = 200, so at half the width its centre belongs at 100.
    middle.setGeometry(200 - needed / 2, 250, needed, 25);
    QPushButton atEdge("Cancelar", &dialog);
    atEdge.setGeometry(400 - atEdge.sizeHint().width(), 250, atEdge.sizeHint().width(), 25);
    rememberLayout(&dialog);

    // Half the width would leave each button half of what its text needs.
    applyLayout(&dialog, QRect(0, 0, 200, 300));
    EXPECT_EQ(middle.width(), needed);
    EXPECT_NEAR(middle.geometry().center().x(), 100, 1);
    EXPECT_EQ(atEdge.width(), atEdge.sizeHint().width());
    // Widened about its scaled centre, this button would pass the dialog's right edge at 200.
    // QRect::right() is left + width - 1, hence 199.
    EXPECT_EQ(atEdge.geometry().right(), 199); // pushed back inside
    forgetLayout(&dialog);
}

// Gives each test a shown view with a table of three columns, 0 to 2, and no rows. The view is
// declared first, so it outlives the table attached to it.
class ListTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        table.attach(&view);
        for (const char* title : {"Id", "Cant", "Título"})
            table.addColumn(title);
        view.resize(400, 300);
        view.show();
    }
    QTableView view;
    ListTable table;
};

TEST_F(ListTableTest, RowsAreAppendedAsCellsAreWritten) {
    EXPECT_EQ(table.filling, 1);
    // Cells are addressed as column, then row. Column 1 is never written, yet each row counts as
    // one.
    for (int row = 0; row < 3; ++row) {
        table.setCell(0, row, std::to_string(row + 10));
        table.setCell(2, row, "Línea ñ");
    }
    EXPECT_EQ(table.filling, 0);
    EXPECT_EQ(table.rowCount, 3);
    EXPECT_EQ(table.model()->rowCount(), 3);
    EXPECT_EQ(table.cellText(2, 1), "Línea ñ");

    table.clearRows();
    EXPECT_EQ(table.model()->rowCount(), 0);
    // Leading blanks and whatever follows the digits are ignored. Text without a number throws
    // invalid_argument, and a number that does not fit in 32 bits throws out_of_range.
    table.setCell(0, 0, "  42abc");
    EXPECT_EQ(table.rowCount, 1);
    EXPECT_EQ(table.cellNumber(0, 0), 42);
    table.setCell(1, 0, "abc");
    EXPECT_THROW(table.cellNumber(1, 0), std::invalid_argument);
    // The first is above 2147483647, the second one below the smallest value, which is itself
    // accepted further down.
    for (const char* outside : {"3000000000", "-2147483649"}) {
        table.setCell(1, 0, outside);
        EXPECT_THROW(table.cellNumber(1, 0), std::out_of_range) << outside;
    }
    table.setCell(1, 0, "-2147483648");
    EXPECT_EQ(table.cellNumber(1, 0), INT32_MIN);

    table.selectRow(0);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
    // A negative row clears the current cell as well as the selection.
    table.selectRow(-1);
    EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(view.selectionModel()->currentIndex().isValid());
}

// A column too narrow for its text elides it and shows the whole text as the cell's tooltip.
TEST_F(ListTableTest, ACutCellShowsItsWholeTextAsTooltip) {
    table.setCell(2, 0, "Destornillador profesional de precisión 12V");
    table.setCell(2, 1, "Clavo");
    view.setColumnWidth(2, 60);
    const auto tipAt = [&](int row) {
        QToolTip::hideText(); // the tip goes after a moment
        // A tip still fading from the previous call would be taken for this cell's own.
        EXPECT_TRUE(processEventsUntil([] { return !QToolTip::isVisible(); }));
        const QPoint at = view.visualRect(view.model()->index(row, 2)).center();
        // Sending the help event directly spares the test from hovering with a real pointer and
        // waiting for the delay.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(0), "Destornillador profesional de precisión 12V");
    EXPECT_EQ(tipAt(1), "");
    // The same text now fits, so the tip must go: it depends on the column's present width, not on
    // the text alone.
    view.setColumnWidth(2, 400);
    EXPECT_EQ(tipAt(0), "");
}

TEST_F(ListTableTest, WritingBeyondTheColumnsEndsTheProgram) {
    // In this style the child process starts the test binary afresh and runs this test up to the
    // statement, instead of forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Valid columns end at 2. The exit happens in the child, with code 0, so the test run itself
    // goes on.
    EXPECT_EXIT(table.setCell(3, 0, "x"), ::testing::ExitedWithCode(0), "");
}

TEST_F(ListTableTest, TheCellEditorCommitsOnceOnEnterOrFocusLossAndNothingOnEscape) {
    table.setCell(0, 0, "7");
    table.setCell(1, 0, "2");
    table.editableColumn = 1;
    std::vector<std::pair<int, std::string>> edits;
    // Records every commit, so that a repeated or unwanted one shows up in the list.
    table.onCellEdited = [&](int row, const std::string& text, void*) {
        edits.emplace_back(row, text);
    };

    // Here the row comes before the column, the reverse of setCell.
    openCellEditor(table, 0, 2); // not the editable column
    openCellEditor(table, 5, 1); // below the last row
    EXPECT_TRUE(table.cellEdit.box.isNull());

    openCellEditor(table, 0, 1);
    ASSERT_FALSE(table.cellEdit.box.isNull());
    EXPECT_EQ(table.cellEdit.box->text(), "2");
    table.cellEdit.box->setText("5");
    QTest::keyClick(table.cellEdit.box.data(), Qt::Key_Return);
    // The box goes away only once events are processed, and the next one is opened after that.
    ASSERT_TRUE(processEventsUntil([&] { return table.cellEdit.box.isNull(); }));
    EXPECT_EQ(edits, (std::vector<std::pair<int, std::string>>{{0, "5"}}));
    EXPECT_EQ(table.cellText(1, 0), "5");

    openCellEditor(table, 0, 1);
    table.cellEdit.box->setText("9");
    QTest::keyClick(table.cellEdit.box.data(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return table.cellEdit.box.isNull(); }));
    // Escape drops the 9: no new edit is reported and the cell keeps its 5.
    EXPECT_EQ(edits.size(), 1u);
    EXPECT_EQ(table.cellText(1, 0), "5");

    openCellEditor(table, 0, 1);
    table.cellEdit.box->setText("3");
    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(table.cellEdit.box.data(), &focusOut);
    // The box still exists after the first loss of focus, so a second one reaches it. The 3 must
    // be reported once all the same.
    QApplication::sendEvent(table.cellEdit.box.data(), &focusOut);
    ASSERT_TRUE(processEventsUntil([&] { return table.cellEdit.box.isNull(); }));
    EXPECT_EQ(edits, (std::vector<std::pair<int, std::string>>{{0, "5"}, {0, "3"}}));
}

TEST(ItemTextViewer, ShowsTitleThenTwoEmptyLinesThenDetail) {
    // With an empty detail the expected text ends right after the two line breaks that follow the
    // title.
    putCatalogue({Item{.id = 4, .titulo = "Mesa de roble", .detalle = ""}});
    QWidget owner;
    ItemTextViewer viewer(4, &owner);
    EXPECT_EQ(viewer.windowTitle(), "Mesa de roble");
    EXPECT_EQ(viewer.findChild<QPlainTextEdit*>("1033")->toPlainText(), "Mesa de roble\n\n");
    // The catalogue is global, so the item is removed for the tests that follow.
    putCatalogue({});
}

// The desktop's opener tells why a document cannot be opened, and never opens anything but a
// local file.
TEST(QtDocumentOpener, MapsEachFailure) {
    for (const char* tool : {"xdg-mime", "xdg-open"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
            << tool << " is missing: bash scripts/install-deps.sh installs xdg-utils";
    TempWorkingDir dir;
    // The user's own desktop settings in empty folders; the system's stay (they hold the MIME
    // database).
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qputenv(name, QByteArray::fromStdString((dir.path() / name).string()));
    std::ofstream("factura.pdf") << "%PDF-1.4\n";
    QtDocumentOpener opener;
    // Asked before the test registers its own viewer, because the NoApplication result can be
    // expected only on a system without a PDF application.
    const bool systemHasPdfApplication = !defaultApplicationFor("application/pdf").empty();
    struct Case {
        std::string path;
        OpenResult result;
    };
    // A folder given as the document is refused as AccessDenied. A web address is treated as a
    // path whose folder does not exist, so it is never handed to a browser.
    for (const Case& c :
         {Case{(dir.path() / "missing.pdf").string(), OpenResult::FileMissing},
          Case{(dir.path() / "no-folder" / "x.pdf").string(), OpenResult::FolderMissing},
          Case{(dir.path() / ".").string(), OpenResult::AccessDenied},
          Case{"http://127.0.0.1:1/factura.pdf", OpenResult::FolderMissing}})
        EXPECT_EQ(opener.open(c.path), c.result) << c.path;
    if (!systemHasPdfApplication) {
        EXPECT_EQ(opener.open((dir.path() / "factura.pdf").string()), OpenResult::NoApplication);
    }

    // With a PDF application registered, the file is handed to it.
    const auto applications = dir.path() / "XDG_DATA_HOME" / "applications";
    std::filesystem::create_directories(applications);
    const auto marker = dir.path() / "opened.txt";
    const auto viewer = dir.path() / "visor.sh";
    std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > " << marker.string() << "\n";
    // The script needs the execute permission to be started as a program.
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    std::ofstream(applications / "visor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Visor\nMimeType=application/pdf;\n"
        << "Exec=" << viewer.string() << " %f\n";
    // xdg-open asks the desktop only when there is a display to show on.
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    if (!hadDisplay)
        qputenv("DISPLAY", ":0");
    std::filesystem::create_directories(dir.path() / "XDG_CONFIG_HOME");
    // Names the viewer as the default for PDF files, ahead of one the system may have.
    std::ofstream(dir.path() / "XDG_CONFIG_HOME" / "mimeapps.list")
        << "[Default Applications]\napplication/pdf=visor.desktop\n";
    // Checked before opening, so that a failed registration is not mistaken for a failure of the
    // opener.
    ASSERT_EQ(defaultApplicationFor("application/pdf"), "visor.desktop");
    {
        EXPECT_EQ(opener.open((dir.path() / "factura.pdf").string()), OpenResult::Opened);
        ASSERT_TRUE(processEventsUntil([&] { return std::filesystem::exists(marker); }));
        std::string opened;
        // The shell creates the marker before echo writes to it, so an existing file may still be
        // empty. Each try opens it again and reads from the start.
        ASSERT_TRUE(processEventsUntil([&] {
            std::ifstream(marker) >> opened;
            return !opened.empty();
        }));
        EXPECT_EQ(opened, (dir.path() / "factura.pdf").string());
    }
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qunsetenv(name);
    // Removed only if it was set above; a real display stays as it was.
    if (!hadDisplay)
        qunsetenv("DISPLAY");
}

// A title or a service error that looks like markup is shown as it is, line breaks kept.
TEST(QtPrompts, ShowTheirTextAsPlainText) {
    QtPrompts prompts;
    const std::string text = "<b>oferta</b>\nsegunda línea";
    for (const bool question : {false, true}) {
        QString shownText;
        // Starts as AutoText, which would render the bold tag, so PlainText can only have come
        // from the box.
        Qt::TextFormat format = Qt::AutoText;
        // The prompt blocks until it is answered, so this is queued beforehand and runs inside the
        // box's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            format = box->textFormat();
            // Closes the box, which lets the blocked call below return.
            box->done(QMessageBox::No);
        });
        if (question)
            prompts.confirm("Confirmación", text);
        else
            prompts.message("Info", text, PromptIcon::Information, PromptOwner::None);
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shownText, QString::fromStdString(text));
    }
}
