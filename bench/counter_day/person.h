#pragma once

#include "opener.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <json/value.h>
#include <mutex>
#include <random>
#include <string>

class Journal;
class MainWindow;
class QuotationEditor;

// The person at the counter: one key (or one typed string) a tick, chosen from a seeded
// generator, only to the focus widget as a scanner and a cashier do. Boxes are answered from
// whatever event loop is running; a step that waits inside a box is never entered again.
class Person {
  public:
    struct Options {
        uint64_t seed = 1;
        int paceMs = 30;
        std::string token;
        std::filesystem::path quietFile;
    };
    Person(MainWindow& window, Journal& journal, InvoiceInHand& invoice, Options options);
    // Called once start-up has shown the list (or gave up waiting): actions may begin.
    void beginActions() { acting_ = true; }

  private:
    enum class Outcome { Done, Wait, Fail };
    struct Step {
        std::string name;
        std::function<Outcome()> run;
    };

    void tick();
    void runStep();
    void fail(const std::string& what);
    void planNextAction();
    void planRecovery();

    // Actions.
    void planNewSale();
    void planSecondTab();
    void planReopen();
    void planStray();
    // A title to type first, if any; the scans, quantities, price list and client.
    void planSaleBody(const std::string& title);
    void planEnding();
    void planGuardar();
    void planFacturar();
    void planPresupuestar();
    void planCancelar();

    // Step makers.
    void add(std::string name, std::function<Outcome()> run);
    void addKey(const std::string& name, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void addEditorKey(const std::string& name, int key,
                      Qt::KeyboardModifiers mods = Qt::NoModifier);
    void addPause(int ticks);
    void addWait(const std::string& name, std::function<bool()> ready, int timeoutMs);
    void addFocusOn(const std::string& name, const QString& objectName, int maxTabs);
    void addScans(int count);
    // F5, at least this many Downs, Enter.
    void addPriceList(int leastDowns);
    void addToList();
    void addToEditor(const std::string& which);

    // Boxes.
    void answerBox(QWidget* modal);
    void answerMessageBox(QWidget* modal);

    bool editorOnScreen() const;
    Json::Value editorState(const std::string& kind, const std::string& action) const;
    int listedId(const std::string& titulo, int fallback) const;
    int random(int low, int high); // inclusive
    bool chance(double p);

    MainWindow& window_;
    Journal& journal_;
    InvoiceInHand& invoice_;
    Options options_;
    std::mt19937_64 rng_;
    QTimer timer_;
    QTimer boxTimer_;
    bool acting_ = false;
    bool trace_ = false; // COUNTER_DAY_TRACE: each step to stderr
    int heldTicks_ = 0;
    bool inStep_ = false;
    bool recovering_ = false;
    bool idleJournaled_ = false;
    std::deque<Step> plan_;
    QElapsedTimer stepClock_;
    bool stepStarted_ = false;
    int stepCount_ = 0; // ticks the front step has taken
    int saleNumber_ = 0;

    QPointer<QuotationEditor> editor_;
    QPointer<QuotationEditor> firstEditor_; // left unfinished while a second tab is served
    int tabsBefore_ = 0;
    Json::Value afterSave_;
    Json::Value attempt_;

    // The box being answered.
    QPointer<QWidget> box_;
    int boxTicks_ = 0;
    int boxReadTicks_ = 0;
    int boxTries_ = 0;
    int boxStage_ = 0;
    bool boxCareful_ = false;
    QString lastBoxText_;
    QElapsedTimer lastBoxClock_;
    int boxRepeats_ = 0;
};
