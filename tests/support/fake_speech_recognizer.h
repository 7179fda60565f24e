#pragma once

#include "speech_recognizer.h"

#include <QStringList>

// The speech recognition for tests. While it lives, SpeechRecognizer::create() gives recognisers that answer
// from it and write every call to `calls`: "initialize:<locale>", "listen:<locale>", "stop". `hear` delivers a
// result to the recogniser that listens, as the engine would, and `fail` ends its listening as a failing engine
// does.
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
    // The engine failed: listening ends, and the listener is told.
    void fail();

private:
    friend class FakeSpeechRecognizer;
    SpeechRecognizer::ResultHandler _handler;
    SpeechRecognizer::FailureHandler _onFailure;
};
