/*
 * Plays recorded samples to a speech consumer from a timer, and loads or makes such samples. An
 * input keeps only its position and handlers; the samples, settings and counters stay in the
 * RecordedMicrophone it points to, so a test can change them during playback and read what
 * happened. Speech made by flite passes through the same WAV check as a recorded file.
 */
#include "recorded_microphone.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

namespace {
// At 16000 samples a second this is 1600 samples of two bytes, 3200 bytes.
constexpr qsizetype blockBytes = SpeechAudioInput::sampleRate / 10 * 2;

class RecordedAudioInput final : public SpeechAudioInput
{
public:
    explicit RecordedAudioInput(RecordedMicrophone *microphone) : _microphone(microphone)
    {
        QObject::connect(&_timer, &QTimer::timeout, [this] { _give(); });
    }

    bool available() const override { return _microphone->available; }
    bool start(SamplesHandler onSamples, FailureHandler onFailure) override
    {
        // A start during playback ends the earlier run first, which counts as a stop, even if the
        // device then proves unavailable.
        stop();
        if (!_microphone->available)
            return false;
        ++_microphone->starts;
        _microphone->reading = true;
        _onSamples = std::move(onSamples);
        _onFailure = std::move(onFailure);
        // Each start plays from the beginning, while `blocksGiven` runs on across starts, and the
        // failure limit is compared with that total.
        _position = 0;
        _timer.start(_microphone->interval);
        return true;
    }
    void stop() override
    {
        if (_microphone->reading)
            ++_microphone->stops;
        _microphone->reading = false;
        _timer.stop();
        _onSamples = {};
        _onFailure = {};
    }

private:
    void _give()
    {
        // With a limit of 3, three blocks are given and the fourth tick fails; with 0 the first
        // tick does.
        if (_microphone->failAfterBlocks && _microphone->blocksGiven >= *_microphone->failAfterBlocks) {
            // The handler is copied and the state cleared before the call, so the handler may
            // itself call start() or stop(). A failure does not count as a stop.
            const FailureHandler onFailure = _onFailure;
            _microphone->reading = false;
            _timer.stop();
            _onSamples = {};
            _onFailure = {};
            if (onFailure)
                onFailure();
            return;
        }
        // A 5000-byte recording gives 3200 bytes, then 1800 and 1400 of silence, then whole blocks
        // of silence, as mid() at the end is empty.
        QByteArray block = _microphone->samples.mid(_position, blockBytes);
        _position += block.size();
        block.append(QByteArray(blockBytes - block.size(), '\0')); // silence after the recording
        ++_microphone->blocksGiven;
        const SamplesHandler onSamples = _onSamples;
        if (onSamples)
            onSamples(block);
    }

    RecordedMicrophone *_microphone;
    QTimer _timer;
    qsizetype _position = 0;
    SamplesHandler _onSamples;
    FailureHandler _onFailure;
};
} // namespace

std::unique_ptr<SpeechAudioInput> RecordedMicrophone::input()
{
    return std::make_unique<RecordedAudioInput>(this);
}

QByteArray RecordedMicrophone::readRaw(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray RecordedMicrophone::readWav(const QString &path)
{
    const QByteArray wav = readRaw(path);
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    // The chunks after the header: "fmt " says the format, "data" holds the samples.
    bool rightFormat = false;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(wav.constData() + at + 4));
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= wav.size()) {
            const auto *fmt = wav.constData() + body;
            rightFormat = qFromLittleEndian<quint16>(fmt) == 1 && qFromLittleEndian<quint16>(fmt + 2) == 1
                          && qFromLittleEndian<quint32>(fmt + 4) == quint32(SpeechAudioInput::sampleRate)
                          && qFromLittleEndian<quint16>(fmt + 14) == 16;
        } else if (id == "data") {
            // "fmt " must come before "data", or the file is refused. A size reaching past the end
            // of the file is cut to what is there.
            return rightFormat ? wav.mid(body, size) : QByteArray();
        }
        // Chunks are padded to an even length: one at 36 with 25 bytes is followed by the next at
        // 36 + 8 + 25 + 1 = 70.
        at = body + size + (size % 2);
    }
    return {};
}

QByteArray RecordedMicrophone::spoken(const QString &text)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("spoken.wav"));
    QProcess flite;
    flite.start(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"), text,
                                          QStringLiteral("-o"), path});
    if (!flite.waitForFinished(30000) || flite.exitStatus() != QProcess::NormalExit || flite.exitCode() != 0)
        return {};
    return readWav(path);
}
