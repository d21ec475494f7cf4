#pragma once

#include "platform/sound_player.h"

#include <vector>

// Test double: remembers what it was asked to play.
class RecordingSoundPlayer : public SoundPlayer {
  public:
    bool playAndWait(const std::string& path) override {
        played.push_back(path);
        return true;
    }
    std::vector<std::string> played;
};
