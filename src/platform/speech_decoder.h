#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A speech-to-text engine fed with samples as they come (16 kHz, one channel, 16-bit). Not bound to a thread, but
// used by one thread at a time.
class SpeechDecoder
{
public:
    // What one call of decode() found.
    struct Step
    {
        // The engine failed; the utterance is lost.
        bool failed = false;
        // The words of the utterance so far, while it goes on.
        QString partial;
        // The words of the utterance that ended in these samples.
        std::optional<QString> final;
        // The samples after the end of that utterance, not yet read.
        QByteArray rest;
    };

    virtual ~SpeechDecoder() = default;

    // Drops the utterance under way, if any: the next samples start a new one.
    virtual void reset() = 0;
    // Reads the samples, up to the end of an utterance in which words were heard (an utterance of noise alone ends
    // with no result, and reading goes on).
    virtual Step decode(const QByteArray &samples) = 0;
};
