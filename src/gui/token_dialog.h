#pragma once

#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <string>

// Asks for the account token. Closing it ends the program: there is no way on without a token
// except having no connection.
class TokenDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TokenDialog(QWidget* parent = nullptr);
    const std::string& enteredToken() const { return enteredToken_; }
    QLineEdit* tokenEdit() const { return edit_; }

    // What closing does; ends the process unless a test says otherwise.
    std::function<void()> onClosed;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape does nothing here

  private:
    QLineEdit* edit_ = nullptr;
    std::string enteredToken_;
};

// Shows the dialog modally and gives the text that was entered.
std::string askForToken(QWidget* owner);
