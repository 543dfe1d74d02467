#pragma once
// Stand-in for the platform's playback of a WAVE image held in memory:
// played through Qt's sound output when the machine has a sound device,
// silence otherwise. One sound at a time for the whole program.
#include <QByteArray>

namespace SoundPlayer {

// Whether a sound device is there.
bool HasDevice();
// Starts playing the WAVE file image (replacing any sound that plays);
// answers False when there is no device or the data cannot be played.
bool PlayWave(const QByteArray &waveFile);
// Stops whatever sound the program plays.
void Stop();
bool IsPlaying();

} // namespace SoundPlayer
