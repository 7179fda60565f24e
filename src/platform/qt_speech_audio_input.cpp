/*
 * Captures mono 16-bit audio from the default microphone and hands it to the caller block by
 * block. start() keeps the two handlers and opens the source, whose device then drives _read()
 * while the source's state changes drive _stateChanged(). A restart, a failed opening, a failure
 * during capture and destruction all go through stop(), which may be called with nothing running.
 */
#include "qt_speech_audio_input.h"

#include "platform_logging.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace {
QAudioFormat speechFormat()
{
    QAudioFormat format;
    format.setSampleRate(SpeechAudioInput::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}
} // namespace

QtSpeechAudioInput::~QtSpeechAudioInput()
{
    stop();
}

bool QtSpeechAudioInput::available() const
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    return !device.isNull() && device.isFormatSupported(speechFormat());
}

bool QtSpeechAudioInput::start(SamplesHandler onSamples, FailureHandler onFailure)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || !device.isFormatSupported(speechFormat())) {
        qCWarning(lcPlatform) << "no microphone gives 16 kHz mono 16-bit samples";
        return false;
    }
    _onSamples = std::move(onSamples);
    _onFailure = std::move(onFailure);
    _source = new QAudioSource(device, speechFormat());
    QObject::connect(_source, &QAudioSource::stateChanged, _source, [this] { _stateChanged(); });
    _device = _source->start();
    if (!_device || _source->error() != QAudio::NoError) {
        qCWarning(lcPlatform) << "the microphone could not be opened:" << device.description() << _source->error();
        stop();
        return false;
    }
    // The device exists only once the source has started. With the source as context, stop() can
    // find this connection by its receiver and cut it.
    QObject::connect(_device, &QIODevice::readyRead, _source, [this] { _read(); });
    return true;
}

void QtSpeechAudioInput::stop()
{
    // Cleared before the source is stopped, so nothing that stopping it sets off can reach the
    // caller.
    _onSamples = {};
    _onFailure = {};
    if (QAudioSource *source = _source.data()) {
        // Stopping may come from the source's own signal: it is let go once that has returned.
        QObject::disconnect(source, nullptr, nullptr, nullptr);
        if (_device)
            QObject::disconnect(_device, nullptr, source, nullptr);
        source->stop();
        source->deleteLater();
    }
    _source = nullptr;
    _device = nullptr;
}

void QtSpeechAudioInput::_read()
{
    if (!_device)
        return;
    const QByteArray samples = _device->readAll();
    if (!samples.isEmpty() && _onSamples)
        _onSamples(samples);
}

void QtSpeechAudioInput::_stateChanged()
{
    // Only a stop that carries an error counts as a failure; idle and suspended states pass.
    if (!_source || _source->state() != QAudio::StoppedState || _source->error() == QAudio::NoError)
        return;
    qCWarning(lcPlatform) << "the microphone failed:" << _source->error();
    // Copied because stop() clears the member. Called last, the handler finds everything released
    // and may call start() again.
    const FailureHandler onFailure = _onFailure;
    stop();
    if (onFailure)
        onFailure();
}
