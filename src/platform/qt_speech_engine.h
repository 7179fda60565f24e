#pragma once

#include "speech_engine.h"

#include <QPointer>

class QTextToSpeech;

// The speech synthesis of Qt TextToSpeech (speech-dispatcher on Linux, the system voices on Windows).
class QtSpeechEngine final : public SpeechEngine
{
public:
    QtSpeechEngine();
    ~QtSpeechEngine() override;

    QCoro::Task<QList<SpeechVoice>> voices() override;
    QCoro::Task<void> awaitSpeakCompletion(bool on) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setLanguage(QString tag) override;
    QCoro::Task<void> setVoice(SpeechVoice voice) override;
    QCoro::Task<void> speak(QString text) override;
    QCoro::Task<void> stop() override;

private:
    QTextToSpeech *_engine();

    QPointer<QTextToSpeech> _tts;
    bool _awaitCompletion = false;
};
