#pragma once

#include "speech_engine.h"

#include <QStringList>
#include <chrono>

// The speech synthesis for tests. While it lives, SpeechEngine::create() gives engines that answer from it and
// write every call to `calls`: "completion:on", "volume:1", "language:pt-PT", "voice:<name>|<locale>",
// "speak:<text>", "spoken:<text>" (once the text has been "spoken", after `speakDuration`), "stop".
class FakeSpeech
{
public:
    FakeSpeech();
    ~FakeSpeech();
    FakeSpeech(const FakeSpeech &) = delete;
    FakeSpeech &operator=(const FakeSpeech &) = delete;

    QList<SpeechVoice> installed;
    std::chrono::milliseconds voicesDelay{0};
    std::chrono::milliseconds speakDuration{0};
    bool failVoices = false;
    bool failLanguage = false;
    bool failVoice = false;
    bool failSpeak = false;

    QStringList calls;
    int enginesCreated = 0;
    int enginesAlive = 0;
};
