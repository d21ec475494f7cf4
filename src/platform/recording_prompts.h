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
    };

    void message(std::string_view caption, std::string_view text, PromptIcon icon) override {
        shown.push_back({std::string(caption), std::string(text), icon});
        if (onMessage)
            onMessage(shown.back());
    }

    std::vector<Shown> shown;
    std::function<void(const Shown&)> onMessage;
};
