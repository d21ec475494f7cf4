/*
 * Keeps one pointer to the prompts in use, which is never null, so prompts() can dereference it
 * unchecked once it has asserted the UI thread.
 */
#include "platform/prompts.h"

#include "platform/ui_thread.h"

#include <cstdio>

namespace {
ConsolePrompts consolePrompts;
Prompts* current = &consolePrompts;
} // namespace

Prompts& prompts() {
    assertUiThread();
    return *current;
}

void setPrompts(Prompts* implementation) {
    current = implementation ? implementation : &consolePrompts;
}

void ConsolePrompts::message(std::string_view caption, std::string_view text, PromptIcon,
                             PromptOwner) {
    // The views need not end in a null, so each precision bounds its print.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

bool ConsolePrompts::confirm(std::string_view caption, std::string_view text) {
    message(caption, text, PromptIcon::Question, PromptOwner::None);
    return false;
}
