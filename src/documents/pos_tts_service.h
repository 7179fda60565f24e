#pragma once

#include <QCoroTask>

class SpeechEngine;

// Readies a speech engine before the configuration screen speaks a sample.
class PosTtsService
{
public:
    static constexpr double fullVolume = 1.0;

    // Makes every speak request complete only once the speech has finished, then sets full volume.
    static QCoro::Task<void> prepare(SpeechEngine *engine);
};
