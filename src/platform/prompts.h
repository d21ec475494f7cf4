#pragma once

#include <string>
#include <string_view>

enum class PromptIcon { None, Information, Warning, Error, Question };

// Who owns a box: the main window, or no window at all (the box stands on its own).
enum class PromptOwner { MainWindow, None };

// Every message box of the program goes through this, so that tests can answer instead of a
// person and a build without windows can still tell the user.
class Prompts {
  public:
    virtual ~Prompts() = default;
    // Shows a message and returns when the user has dismissed it.
    virtual void message(std::string_view caption, std::string_view text, PromptIcon icon,
                         PromptOwner owner = PromptOwner::MainWindow) = 0;
    // Asks a Yes/No question; true only for Yes.
    virtual bool confirm(std::string_view caption, std::string_view text) = 0;
};

// The prompts in use; a console implementation until another is installed.
Prompts& prompts();
// Installs an implementation; the caller keeps it alive. nullptr restores the console one.
void setPrompts(Prompts* implementation);

// Writes messages to standard error; used where there are no windows.
class ConsolePrompts : public Prompts {
  public:
    void message(std::string_view caption, std::string_view text, PromptIcon icon,
                 PromptOwner owner) override;
    // Nobody can answer: the question is written out and taken as No.
    bool confirm(std::string_view caption, std::string_view text) override;
};
