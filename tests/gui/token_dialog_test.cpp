/*
 * Drives the token entry dialog through its widgets: one test types into it while it runs modally,
 * the other covers Escape and closing. Controls are found by object names such as "1" and "2".
 */
#include "core/settings.h"
#include "gui/token_dialog.h"
#include "support/qt_app.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

TEST(TokenDialog, HasItsControlsAndHandsBackTheMaskedEntry) {
    TokenDialog dialog;
    EXPECT_EQ(dialog.tokenEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.tokenEdit()->objectName(), "1000");
    EXPECT_FALSE(dialog.findChild<QPushButton*>("2")->isEnabled());
    EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "Usar Token de Demostración");
    bool mentionsSite = false;
    for (auto* label : dialog.findChildren<QLabel*>())
        mentionsSite |= label->text().contains("https://quiltra.example.com/");
    EXPECT_TRUE(mentionsSite);

    // exec() blocks in its own event loop, so the typing and the click are queued beforehand and
    // run once that loop starts.
    QTimer::singleShot(0, [&] {
        QTest::keyClicks(dialog.tokenEdit(), " token con blancos ");
        dialog.findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(dialog.enteredToken(), " token con blancos "); // stored exactly as typed
}

TEST(TokenDialog, EscapeDoesNothingAndClosingEndsTheProgram) {
    TokenDialog dialog;
    bool closed = false;
    // Taking over the handler keeps close() from ending the test process; the death test below
    // leaves it unset and expects exit code 0.
    dialog.onClosed = [&] { closed = true; };
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(closed);
    dialog.close();
    EXPECT_TRUE(closed);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TokenDialog real;
            real.show();
            real.close();
        },
        ::testing::ExitedWithCode(0), "");
}
