#pragma once

// The playback options of every video-note player: the one playing downloaded bytes from a
// temporary file and the one streaming a note from its URL behave the same.

class QMediaPlayer;

namespace kestalunid::media {

struct VideoPlayerOptions {
    // Keeps playing while the program's window is not active; off: playback pauses when the
    // window loses the focus (a note is watched, not listened to in the background).
    bool playInBackground = false;
    // Plays together with other notes; off: starting this player pauses the other players
    // that were set up with these options.
    bool mixWithOthers = true;
    // The note's sound goes to the default audio output; off: the picture alone.
    bool withSound = true;
};

// The options of the video-note players.
VideoPlayerOptions videoNotePlayerOptions();

// Sets `player` up with `options` (an audio output and the pause rules become its children).
void applyVideoPlayerOptions(QMediaPlayer &player, const VideoPlayerOptions &options);

} // namespace kestalunid::media
