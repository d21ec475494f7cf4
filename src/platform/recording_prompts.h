#pragma once

#include "platform/prompts.h"

#include <functional>
#include <vector>

// Test double: records every message instead of showing it, and can run a reaction.
class RecordingPrompts : public Prompts {
  public:
    struct Shown {
        std::string caption;
        std::string text;
        PromptIcon icon;
        PromptOwner owner = PromptOwner::MainWindow;
    };

    void message(std::string_view caption, std::string_view text, PromptIcon icon,
                 PromptOwner owner = PromptOwner::MainWindow) override {
        shown.push_back({std::string(caption), std::string(text), icon, owner});
        if (onMessage)
            onMessage(shown.back());
    }

    // Records the question like a message and gives the next prepared answer (No when none).
    bool confirm(std::string_view caption, std::string_view text) override {
        message(caption, text, PromptIcon::Question);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const auto& s : shown)
            all.push_back(s.text);
        return all;
    }

    std::vector<Shown> shown;
    std::vector<bool> answers;
    std::function<void(const Shown&)> onMessage;
};
