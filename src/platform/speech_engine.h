#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One installed voice of the speech synthesis, as the engine names it.
struct SpeechVoice
{
    QString name;
    QString locale; // a locale tag such as "pt-PT" or "pt_BR"

    bool operator==(const SpeechVoice &) const = default;
};

// The platform's speech synthesis: the installed voices, the language and voice to speak with, speaking.
// Every operation is awaited; a failure of the engine throws (PosException).
class SpeechEngine
{
public:
    using Factory = std::function<std::unique_ptr<SpeechEngine>()>;

    virtual ~SpeechEngine() = default;

    // Every installed voice, of every language.
    virtual QCoro::Task<QList<SpeechVoice>> voices() = 0;
    // When on, speak() completes only once the text has been spoken; otherwise as soon as speech has started.
    virtual QCoro::Task<void> awaitSpeakCompletion(bool on) = 0;
    // 0.0 (silent) to 1.0 (full volume).
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    // The language by its tag ("pt-PT", "es-419").
    virtual QCoro::Task<void> setLanguage(QString tag) = 0;
    // The installed voice with this name and locale.
    virtual QCoro::Task<void> setVoice(SpeechVoice voice) = 0;
    virtual QCoro::Task<void> speak(QString text) = 0;
    virtual QCoro::Task<void> stop() = 0;

    // A new engine: the platform's one, or what the installed factory makes.
    static std::unique_ptr<SpeechEngine> create();
    // Replaces the platform engine (tests); an empty factory puts it back.
    static void setFactory(Factory factory);
};
