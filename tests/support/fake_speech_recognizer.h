#pragma once

#include "speech_recognizer.h"

#include <QStringList>

// The speech recognition for tests. While it lives, SpeechRecognizer::create() gives recognisers that answer
// from it and write every call to `calls`: "initialize", "listen:<locale>", "stop". `hear` delivers a result
// to the recogniser that listens, as the engine would.
class FakeSpeechRecognition
{
public:
    FakeSpeechRecognition();
    ~FakeSpeechRecognition();
    FakeSpeechRecognition(const FakeSpeechRecognition &) = delete;
    FakeSpeechRecognition &operator=(const FakeSpeechRecognition &) = delete;

    bool available = true;
    QStringList calls;
    SpeechListenOptions lastOptions;
    bool listening = false;

    // A partial (or, with isFinal, the final) result for the listener; the final one ends listening.
    void hear(const QString &words, bool isFinal);

private:
    friend class FakeSpeechRecognizer;
    SpeechRecognizer::ResultHandler _handler;
};
