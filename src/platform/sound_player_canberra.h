#pragma once

#include "platform/sound_player.h"

// libcanberra. Without a sound device it fails fast and says so once on standard error.
class CanberraSoundPlayer : public SoundPlayer {
  public:
    bool playAndWait(const std::string& path) override;
};
