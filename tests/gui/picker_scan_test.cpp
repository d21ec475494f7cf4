// The client picker by keys: Enter in "Filtro:" chooses the first client shown, and a scan that
// arrives while it is open never lands in the filter but is added once the picker closes.
#include "gui/editor/client_picker.h"
#include "gui/scan_catcher.h"
#include "support/editor_fixture.h"

#include <QTimer>

namespace {

// The paces differ only in the timestamps written on the events; the tests send the keys back to
// back without waiting. Pace alone does not decide a case below: two keys 20 ms apart and an Enter
// still count as typing.
constexpr unsigned long personPace = 150; // ms between a person's keys
constexpr unsigned long scannerPace = 4;  // ms between a scanner's keys

struct TimedKey {
    int key;
    QString text;
    unsigned long time;
};

// The keys of a text typed at a pace from a time on; the time of the last one is `time` after.
std::vector<TimedKey> typedAt(const QString& text, unsigned long& time, unsigned long pace) {
    std::vector<TimedKey> keys;
    for (const QChar c : text) {
        // The time moves on before the key is added, so runs chained on one variable keep their
        // gaps: "12" at pace 20 from 100'000 gives keys at 100'020 and 100'040 and leaves `time`
        // at 100'040.
        time += pace;
        keys.push_back({Qt::Key_unknown, QString(c), time});
    }
    return keys;
}

// Advances the same running time as typedAt, so call it after the text it ends; `after` is the gap
// since the last key, which is what tells a scanner's Enter from a person's.
TimedKey enterAt(unsigned long& time, unsigned long after) {
    time += after;
    return {Qt::Key_Return, "\r", time};
}

// A key event built by hand carries no time of its own, so the timestamp is set before sending.
// sendEvent delivers at once and leaves the event with the caller, so both can live on the stack.
void send(QWidget* to, const TimedKey& key) {
    QKeyEvent press(QEvent::KeyPress, key.key, Qt::NoModifier, key.text);
    press.setTimestamp(key.time);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key, Qt::NoModifier, key.text);
    release.setTimestamp(key.time);
    QApplication::sendEvent(to, &release);
}

// Each key to whatever has the focus, as a desktop delivers them.
void sendToFocus(const std::vector<TimedKey>& keys) {
    for (const TimedKey& key : keys) {
        // The focus is looked up again for each key because a key can close the picker and move
        // it. The assertion leaves only this helper; the calling test goes on.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        send(target, key);
    }
}

} // namespace

// Each case gets a fresh field and catcher and checks both ends: what the field holds and what was
// handed over as scans.
TEST(ScanCatcherTest, AScannersRunIsHandedOverAndAPersonsTypingGoesIntoTheField) {
    const QString code = "7790000004567";
    struct Case {
        const char* says;
        std::function<std::vector<TimedKey>(unsigned long& t)> keys;
        QString field;
        QStringList scans;
    };
    const auto join = [](std::vector<TimedKey> a, const std::vector<TimedKey>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases{
        {"a person types and presses Enter",
         [](unsigned long& t) {
             auto keys = typedAt("lucia", t, personPace);
             keys.push_back(enterAt(t, personPace));
             return keys;
         },
         "lucia",
         {}},
        {"a scan",
         [&](unsigned long& t) {
             auto keys = typedAt(code, t, scannerPace);
             keys.push_back(enterAt(t, scannerPace));
             return keys;
         },
         "",
         {code}},
        {"a person types, then a scan",
         [&](unsigned long& t) {
             auto keys = typedAt("lucia ruiz", t, personPace);
             // This pause parts the name from the run: the last typed key is at 101'500, the first
             // scanned one at 101'804 and the scanner's Enter at 101'856. Only the run may be
             // taken out of the field.
             t += 300;
             keys = join(keys, typedAt(code, t, scannerPace));
             keys.push_back(enterAt(t, scannerPace));
             return keys;
         },
         "lucia ruiz",
         {code}},
        {"two scans",
         [&](unsigned long& t) {
             auto keys = typedAt(code, t, scannerPace);
             keys.push_back(enterAt(t, scannerPace));
             t += 500;
             keys = join(keys, typedAt("7791234", t, scannerPace));
             keys.push_back(enterAt(t, scannerPace));
             return keys;
         },
         "",
         {code, "7791234"}},
        {"two quick keys and Enter are a person's",
         [](unsigned long& t) {
             // Keys at 100'020 and 100'040 and Enter at 100'060: too short a run to be a scan, so
             // the digits must end up in the field.
             auto keys = typedAt("12", t, 20);
             keys.push_back(enterAt(t, 20));
             return keys;
         },
         "12",
         {}},
        {"a run ended late by Enter was typed",
         [&](unsigned long& t) {
             auto keys = typedAt(code, t, scannerPace);
             // The digits end at 100'052 and Enter comes at 100'452. The keys held so far must
             // then go to the field instead of being handed over.
             keys.push_back(enterAt(t, 400));
             return keys;
         },
         code,
         {}},
        {"quick keys then Backspace keep their order",
         [](unsigned long& t) {
             auto keys = typedAt("abcd", t, scannerPace);
             t += scannerPace;
             // Backspace must reach the field after the four held letters. Overtaking them, it
             // would find an empty field and the result would be "abcd".
             keys.push_back({Qt::Key_Backspace, "\b", t});
             return keys;
         },
         "abc",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        QLineEdit field;
        QStringList scans;
        ScanCatcher catcher(&field, [&](const QString& scanned) { scans.append(scanned); });
        unsigned long time = 100'000;
        for (const TimedKey& key : c.keys(time)) {
            QKeyEvent press(QEvent::KeyPress, key.key, Qt::NoModifier, key.text);
            press.setTimestamp(key.time);
            // True means the catcher has taken the key; on false the caller must deliver it, as
            // this loop does.
            if (!catcher.takeKey(press))
                QApplication::sendEvent(&field, &press);
        }
        catcher.release(); // as the pause after the last key does
        EXPECT_EQ(field.text(), c.field);
        EXPECT_EQ(scans, c.scans);
    }
}

TEST(ScanCatcherTest, WhatIsHeldGoesIntoTheFieldWhenNoKeyFollows) {
    QLineEdit field;
    ScanCatcher catcher(&field, [](const QString&) { ADD_FAILURE() << "no scan"; });
    unsigned long time = 5'000;
    for (const TimedKey& key : typedAt("ana", time, scannerPace)) {
        QKeyEvent press(QEvent::KeyPress, key.key, Qt::NoModifier, key.text);
        press.setTimestamp(key.time);
        // Even the first key is taken, since a run cannot be told from typing until more keys or a
        // pause follow.
        EXPECT_TRUE(catcher.takeKey(press));
    }
    // No events have been processed yet, so the letters are still held; the wait below lets real
    // time pass and needs no call to release().
    EXPECT_EQ(field.text(), "");
    EXPECT_TRUE(processEventsUntil([&] { return field.text() == "ana"; }, 2000));
}

class PickerScanTest : public EditorTest {
  protected:
    // Gives 0 when the item has no line, so a scan that was lost fails the comparison with 1 just
    // as one added twice does.
    int32_t quantityOf(QuotationEditor& editor, int32_t itemId) const {
        for (const auto& [id, cant] : shownLines(editor))
            if (id == itemId)
                return cant;
        return 0;
    }
    // The item must be in the catalogue: the result of findItem is used directly as an index.
    static QString barcodeOf(int32_t itemId) {
        return QString::fromStdString(
            itemCatalog.items[static_cast<size_t>(findItem(itemId))].barcode);
    }
};

// The first client shown is selected as the filter changes; Enter in the filter chooses it;
// with nobody shown, Enter and "Seleccionar" leave the picker open.
TEST_F(PickerScanTest, EnterInTheFilterChoosesTheFirstClientShown) {
    // The three filters are an empty one, which sends no keys before Enter, one that finds a
    // client, and one that finds nobody.
    for (const QString& filter :
         {QString(), QString::fromStdString(clientList[2].alias), QString("nadie-se-llama-asi")}) {
        SCOPED_TRACE(filter.toStdString());
        ClientPicker picker(window.get());
        picker.show();
        // The keys go to whatever has the focus, so nothing may be sent before the filter has it.
        ASSERT_TRUE(processEventsUntil(
            [&] { return QApplication::focusWidget() == picker.filter(); }, 2000));
        unsigned long time = 1'000;
        sendToFocus(typedAt(filter, time, personPace));
        // The last keys may still be held by the catcher when sending ends, so the text is waited
        // for.
        EXPECT_TRUE(processEventsUntil([&] { return picker.filter()->text() == filter; }, 2000));
        const ListTable& shown = picker.clientTable();
        const bool someone = shown.rowCount > 0;
        EXPECT_EQ(shown.selectedRow(), someone ? 0 : -1);
        // Read before Enter, while the list still shows what the filter left; -1 is also what
        // chosenId() must give when nobody was chosen.
        const int32_t first = someone ? shown.cellNumber(0, 0) : -1;
        sendToFocus({enterAt(time, personPace)});
        EXPECT_EQ(picker.chosenId(), first);
        EXPECT_EQ(picker.isVisible(), !someone);
        if (!someone) {
            click(&picker, "1");
            EXPECT_TRUE(picker.isVisible());
        }
    }
}

// F6, a name, and a scan before Enter: the filter keeps the name only, the picker says the
// scan was kept, Enter chooses the client, and the scanned item is added. A scan straight after
// goes to "Barcode:" too.
TEST_F(PickerScanTest, AScanWhileThePickerIsOpenIsAddedOnceItCloses) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    const auto ids = pricedItems(priceLists[0], 2);
    ASSERT_EQ(ids.size(), 2u);
    const Cliente& client = clientList[3];
    const QString name = QString::fromStdString(client.alias);
    unsigned long time = 1'000;
    QString filterSeen;
    QString noteSeen;
    // Collects each text the filter passes through, so a digit that appeared and was removed again
    // would still be noticed.
    QStringList filterTexts;
    // Queued before F6 is pressed, because that call may not return while the modal picker is up;
    // the timer then fires from the event loop running meanwhile. What it sees is kept in the
    // variables above for the checks after closing.
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<ClientPicker*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(processEventsUntil(
            [&] { return QApplication::focusWidget() == picker->filter(); }, 2000));
        QObject::connect(picker->filter(), &QLineEdit::textChanged,
                         [&](const QString& text) { filterTexts.append(text); });
        sendToFocus(typedAt(name, time, personPace));
        // Parts the name from the scan, as a person putting down the keyboard would.
        time += 400;
        auto scan = typedAt(barcodeOf(ids[0]), time, scannerPace);
        scan.push_back(enterAt(time, scannerPace));
        sendToFocus(scan);
        // The result is not checked here: if the wait runs out, filterSeen keeps the wrong text
        // and the comparison after closing fails.
        processEventsUntil([&] { return picker->filter()->text() == name; }, 2000);
        filterSeen = picker->filter()->text();
        for (const QLabel* label : picker->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(barcodeOf(ids[0])))
                noteSeen = label->text();
        EXPECT_TRUE(picker->isVisible());
        // 600 ms after the scanner's Enter, so this one counts as a person's and chooses the
        // client.
        sendToFocus({enterAt(time, 600)});
        // A picker left open would keep its event loop running and the test would hang, so it is
        // closed after noting the failure.
        if (picker->isVisible()) {
            ADD_FAILURE() << "Enter did not choose";
            picker->reject();
        }
    });
    QTest::keyClick(control<QWidget>(editor, "1029"), Qt::Key_F6);
    settle();
    EXPECT_EQ(filterSeen, name);
    // Three characters are enough to catch the start of a scan leaking in, not just a whole code.
    for (const QString& text : filterTexts)
        EXPECT_FALSE(text.contains(barcodeOf(ids[0]).left(3))) << text.toStdString();
    EXPECT_FALSE(noteSeen.isEmpty());
    EXPECT_EQ(control<QLineEdit>(editor, "1008")->text(), QString::fromStdString(client.nombre));
    EXPECT_EQ(quantityOf(*editor, ids[0]), 1);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    // The next scan goes to the focused widget, so the focus must be back where F6 was pressed.
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(editor, "1029"));

    // Carries on from the picker's last Enter, so the timestamps keep rising across both windows.
    time += 300;
    auto next = typedAt(barcodeOf(ids[1]), time, scannerPace);
    next.push_back(enterAt(time, scannerPace));
    sendToFocus(next);
    EXPECT_EQ(quantityOf(*editor, ids[1]), 1);
    EXPECT_TRUE(prompts.shown.empty());
}
