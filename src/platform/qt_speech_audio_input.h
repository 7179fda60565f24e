#pragma once

#include "speech_audio_input.h"

#include <QPointer>

class QAudioSource;
class QIODevice;

// The system's default microphone through Qt Multimedia, asked for the format speech recognition reads.
class QtSpeechAudioInput final : public SpeechAudioInput
{
public:
    QtSpeechAudioInput() = default;
    ~QtSpeechAudioInput() override;

    bool available() const override;
    bool start(SamplesHandler onSamples, FailureHandler onFailure) override;
    void stop() override;

private:
    void _read();
    void _stateChanged();

    QPointer<QAudioSource> _source;
    QPointer<QIODevice> _device;
    SamplesHandler _onSamples;
    FailureHandler _onFailure;
};
