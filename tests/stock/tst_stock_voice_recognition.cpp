// The stock screen's voice box on the real recogniser: PocketSphinx with the packaged English model, hearing a line
// dictated in English (spoken by flite at test time) from a recorded microphone.
#include "back_office.h"
#include "pocketsphinx_speech_recognizer.h"
#include "pos_stock_screen_state.h"
#include "recorded_microphone.h"
#include "stock_fixture.h"
#include "sync_await.h"
#include "test_context.h"

#include <QScopeGuard>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace StockFixture;

class TstStockVoiceRecognition : public QObject
{
    Q_OBJECT
private slots:
    void aDictatedLineBecomesAVoiceItem();
};

void TstStockVoiceRecognition::aDictatedLineBecomesAVoiceItem()
{
    // The recogniser is expected to turn the spoken "forty five" into 45, "of" into the connector
    // "do" and "L fifty" into L50.
    RecordedMicrophone microphone(RecordedMicrophone::spoken(QStringLiteral("forty five, of L fifty.")));
    QVERIFY2(!microphone.samples.isEmpty(), "flite is not installed");
    // The factory keeps a reference to the microphone, so it must not be called after this
    // function ends. It is installed before the screen state is built and started.
    SpeechRecognizer::setFactory([&microphone] {
        PocketSphinxSpeechRecognizer::Options options;
        options.audioInput = [&microphone] { return microphone.input(); };
        return std::make_unique<PocketSphinxSpeechRecognizer>(options);
    });
    // Runs on early returns from failed checks too. Being declared after the microphone, it clears
    // the factory before the microphone is destroyed.
    const auto platformRecognizer = qScopeGuard([] { SpeechRecognizer::setFactory({}); });

    TestContext context;
    // English, as the configuration screen writes it.
    context.settings.values.insert(QStringLiteral("app_config"),
                                   QString::fromStdString(nlohmann::json{{"speechLocale", "en"}}.dump()));
    BackOffice office;
    PosStockScreenState state(stockSession(office), PosText::current());
    syncAwait(state.start());
    QVERIFY(state.speechAvailable);

    // Gathers the voice text at each change of the fields, so that the partial results can be
    // checked after the final one has replaced them.
    QStringList heard;
    connect(&state, &PosStockScreenState::fieldsChanged, this, [&] { heard << state.voiceText; });
    syncAwait(state.toggleListening());
    QVERIFY(state.isListening());
    QCOMPARE(state.notice, std::optional<QString>(literal("A ouvir stock...")));

    // Runs the event loop while it waits and goes on as soon as an item appears; the minute is
    // only the upper limit for recognition.
    QTRY_VERIFY_WITH_TIMEOUT(!state.voiceItems.isEmpty(), 60000);
    QVERIFY2(heard.size() >= 2, qPrintable(heard.join(u" | "))); // partial results came first
    QCOMPARE(state.voiceText, QStringLiteral("45 do L50"));
    QCOMPARE(state.voiceItems.size(), 1);
    QCOMPARE(state.voiceItems.first().quantity, QStringLiteral("45"));
    QCOMPARE(state.voiceItems.first().reference, QStringLiteral("L50"));
    QCOMPARE(state.voiceItems.first().rest, QString());
    QCOMPARE(state.notice, std::optional<QString>(literal("{p0} linha(s) adicionada(s) por voz/texto.", "1")));
    // Nothing in the test stops the listening: it has to end by itself once the line is taken, and
    // the microphone must no longer be read.
    QVERIFY(!state.isListening());
    QVERIFY(!microphone.reading);
}

QTEST_MAIN(TstStockVoiceRecognition)
#include "tst_stock_voice_recognition.moc"
