#pragma once

#include "speech_audio_input.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// A microphone for tests that plays a recording, then silence until it is stopped, in tenths of a second given
// every `interval` milliseconds (faster than speech, so that tests do not wait for it). `input()` makes the audio
// inputs that play from it; it must outlive them.
class RecordedMicrophone
{
public:
    // 16 kHz, one channel, 16-bit samples, and the raw file of the same (PocketSphinx's test recordings).
    explicit RecordedMicrophone(QByteArray samples = {}) : samples(std::move(samples)) {}
    static QByteArray readRaw(const QString &path);
    // The samples of a WAV file of that format; empty when it is not one.
    static QByteArray readWav(const QString &path);
    // The text spoken by flite's "slt" voice (Debian's flite), at 16 kHz; empty when flite cannot be run.
    static QByteArray spoken(const QString &text);

    std::unique_ptr<SpeechAudioInput> input();

    QByteArray samples;
    bool available = true;
    int interval = 20;
    // The device fails once it has given this many tenths of a second.
    std::optional<int> failAfterBlocks;

    // What happened: the starts, the stops while reading, the blocks given.
    int starts = 0;
    int stops = 0;
    int blocksGiven = 0;
    bool reading = false;
};
