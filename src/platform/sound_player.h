#pragma once

#include <string>

// Plays event sounds.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Plays a WAV file and returns when it has ended; false when it could not be played.
    virtual bool playAndWait(const std::string& path) = 0;
};

SoundPlayer& soundPlayer();
// Installs an implementation; the caller keeps it alive. nullptr restores the default, which
// plays nothing.
void setSoundPlayer(SoundPlayer* implementation);
