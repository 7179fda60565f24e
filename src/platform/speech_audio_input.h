#pragma once

#include <QByteArray>

#include <functional>

// The microphone as speech recognition reads it: 16,000 samples a second, one channel, 16-bit signed samples in the
// machine's byte order. Everything happens on the event loop.
class SpeechAudioInput
{
public:
    using SamplesHandler = std::function<void(const QByteArray &samples)>;
    // The device failed while reading; no samples follow.
    using FailureHandler = std::function<void()>;

    static constexpr int sampleRate = 16000;

    virtual ~SpeechAudioInput() = default;

    // Whether there is a microphone that gives that format.
    virtual bool available() const = 0;
    // Starts reading: the samples, as they come, until stop() or a failure. False when reading could not start.
    virtual bool start(SamplesHandler onSamples, FailureHandler onFailure) = 0;
    // Stops reading; nothing more is handed on. May be called from the handlers.
    virtual void stop() = 0;
};
