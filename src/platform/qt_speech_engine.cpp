/*
 * Speaks text through Qt's text-to-speech and lists or selects its voices, as coroutines over one
 * lazily made engine. Calls that need the engine get it from _engine(), which throws while it is
 * in error. Locale, voice and volume stay set on that engine for later speak() calls, and
 * awaitSpeakCompletion() decides whether speak() returns at once or follows the engine's states to
 * the end.
 */
#include "qt_speech_engine.h"

#include "platform_logging.h"
#include "pos_error.h"

#include <QCoroSignal>
#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

namespace {
QLocale localeOfTag(const QString &tag)
{
    return QLocale(QString(tag).replace(u'-', u'_'));
}

QString tagOf(const QLocale &locale)
{
    return locale.name().replace(u'_', u'-');
}
} // namespace

// The engine is created on first use, so that a screen that never speaks never starts the speech service.

QtSpeechEngine::QtSpeechEngine() = default;

QtSpeechEngine::~QtSpeechEngine()
{
    if (_tts) {
        _tts->stop();
        delete _tts;
    }
}

QTextToSpeech *QtSpeechEngine::_engine()
{
    if (!_tts)
        _tts = new QTextToSpeech;
    if (_tts->state() == QTextToSpeech::Error)
        throw PosException(QStringLiteral("Síntese de voz indisponível: %1").arg(_tts->errorString()));
    return _tts;
}

QCoro::Task<QList<SpeechVoice>> QtSpeechEngine::voices()
{
    auto *tts = _engine();
    const auto previous = tts->locale();
    QList<SpeechVoice> out;
    for (const auto &locale : tts->availableLocales()) {
        // availableVoices() answers for the current locale only, so each is set in turn and the
        // caller's put back afterwards.
        tts->setLocale(locale);
        for (const auto &voice : tts->availableVoices())
            out.append({voice.name(), tagOf(voice.locale())});
    }
    tts->setLocale(previous);
    co_return out;
}

QCoro::Task<void> QtSpeechEngine::awaitSpeakCompletion(bool on)
{
    // Read by speak() right after say(), so a change does not affect a speech already being
    // awaited.
    _awaitCompletion = on;
    co_return;
}

QCoro::Task<void> QtSpeechEngine::setVolume(double volume)
{
    _engine()->setVolume(volume);
    co_return;
}

QCoro::Task<void> QtSpeechEngine::setLanguage(QString tag)
{
    _engine()->setLocale(localeOfTag(tag));
    co_return;
}

QCoro::Task<void> QtSpeechEngine::setVoice(SpeechVoice wanted)
{
    auto *tts = _engine();
    // Separator and case do not matter: "pt_PT" and "pt-pt" both compare as "pt-pt".
    const auto wantedTag = QString(wanted.locale).replace(u'_', u'-').toLower();
    for (const auto &locale : tts->availableLocales()) {
        if (tagOf(locale).toLower() != wantedTag)
            continue;
        tts->setLocale(locale);
        for (const auto &voice : tts->availableVoices()) {
            if (voice.name() == wanted.name) {
                tts->setVoice(voice);
                co_return;
            }
        }
    }
    throw PosException(QStringLiteral("Voz não instalada: %1").arg(wanted.name));
}

QCoro::Task<void> QtSpeechEngine::speak(QString text)
{
    using namespace std::chrono_literals;
    // The engine may be deleted during a wait, so it is checked again after each one, and no
    // member of this object is used from the first wait on.
    QPointer<QTextToSpeech> tts = _engine();
    tts->say(text);
    if (!_awaitCompletion)
        co_return;
    // The speech service starts speaking a moment after say(); a service that never starts is given up on.
    bool started = tts->state() != QTextToSpeech::Ready;
    while (tts && !started) {
        const auto changed = co_await qCoro(tts.data(), &QTextToSpeech::stateChanged, 10s);
        if (!changed)
            break;
        // The state the signal carried is what counts: a short text could be over by the time
        // state() is asked. Error also counts as started, and the loop below reports it.
        started = *changed != QTextToSpeech::Ready;
    }
    while (tts) {
        const auto state = tts->state();
        if (state == QTextToSpeech::Error)
            throw PosException(QStringLiteral("A voz falhou: %1").arg(tts->errorString()));
        // Ready means finished only after a start; after a 10 s wait with no change it means the
        // speech never began.
        if (state == QTextToSpeech::Ready) {
            if (!started)
                throw PosException(QStringLiteral("A voz não começou a falar."));
            co_return;
        }
        co_await qCoro(tts.data(), &QTextToSpeech::stateChanged);
    }
    throw PosException(QStringLiteral("A voz foi interrompida."));
}

QCoro::Task<void> QtSpeechEngine::stop()
{
    // Does not go through _engine(), which would create an engine just to silence it, or throw on
    // one in error.
    if (_tts)
        _tts->stop();
    co_return;
}
