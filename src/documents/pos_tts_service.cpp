/*
 * Awaits two settings in turn on a non-null engine that must outlive the task.
 */
#include "pos_tts_service.h"

#include "speech_engine.h"

QCoro::Task<void> PosTtsService::prepare(SpeechEngine *engine)
{
    co_await engine->awaitSpeakCompletion(true);
    co_await engine->setVolume(fullVolume);
}
