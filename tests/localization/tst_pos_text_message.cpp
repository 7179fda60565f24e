#include "pos_error.h"
#include "pos_text.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString unexpectedPt = u"Não foi possível concluir a operação. Tente novamente."_s;
const QString unexpectedEn = u"The operation could not be completed. Please try again."_s;

// Portuguese literals of the screens with their message keys, and their translations.
const QByteArray messageKeys = R"({
    "Sem ligação ao servidor.": "noServerConnection",
    "Não foi possível gravar: {error}": "saveFailed",
    "Artigo {reference} sem stock ({quantity}).": "noStockFor",
    "Literal sem tradução.": "untranslated"
})";
const QByteArray translations = R"({
    "pt": {"messages": {"noServerConnection": "Sem ligação ao servidor.",
                        "saveFailed": "Não foi possível gravar: {error}",
                        "noStockFor": "Artigo {reference} sem stock ({quantity})."}},
    "en": {"messages": {"noServerConnection": "No connection to the server.",
                        "saveFailed": "Could not save: {error}",
                        "noStockFor": "Item {reference} out of stock ({quantity})."},
           "ui": {"cardRead": "Card {card} read at {time}."}},
    "fr": {"messages": {"saveFailed": "Enregistrement impossible : {error}"}}
})";
} // namespace

// Turning failures into one message for the operator, and the Portuguese literals of the screens.
class TstPosTextMessage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestContext> _context;

    void loadAssets(const QByteArray &translationsJson, const QByteArray &keysJson)
    {
        _context->assets.files[QString::fromLatin1(PosTranslationAssets::translationsPath)] = translationsJson;
        _context->assets.files[QString::fromLatin1(PosTranslationAssets::languageNamesPath)] = "{}";
        _context->assets.files[QString::fromLatin1(PosTranslationAssets::messageKeysPath)] = keysJson;
        syncAwait(PosTranslationAssets::load());
    }

private slots:
    void init()
    {
        _context = std::make_unique<TestContext>();
        loadAssets("{}", "{}");
    }
    void cleanup() { _context.reset(); }

    void withoutAssets_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("tax id code after the kind prefix")
            << "pt" << "FormatException: TAX_ID_REQUIRED" << "NIF inválido.";
        QTest::newRow("tax id code anywhere, in English")
            << "en" << "Invalid argument(s): close refused (TAX_ID_REQUIRED)" << "Invalid tax ID.";
        QTest::newRow("credit note code: asset-only key")
            << "pt" << "Exception: CREDIT_NOTE_REFERENCE_REQUIRED" << "creditNoteReferenceRequired";
        QTest::newRow("SOAP fault") << "pt" << "Bad state: <soap:Fault><faultstring>x</faultstring></soap:Fault>"
                                    << unexpectedPt;
        QTest::newRow("SOAP fault wins over an error code") << "pt" << "POS_X_1 <soap:Fault>" << unexpectedPt;
        QTest::newRow("any markup tag") << "en" << "reply: <html><body>502</body></html>" << unexpectedEn;
        QTest::newRow("database text with a code") << "pt" << "ERRO_77 SQL Server timeout" << unexpectedPt;
        QTest::newRow("stack trace, any case") << "pt" << "stack TRACE follows" << unexpectedPt;
        QTest::newRow("application error code") << "pt" << "Exception: POS_X_1"
                                                << unexpectedPt + u" Código do erro: POS_X_1"_s;
        QTest::newRow("server error code in a sentence, English")
            << "en" << "Server said ERRO_SERIE_FECHADA." << unexpectedEn + u" Error code: ERRO_SERIE_FECHADA"_s;
        QTest::newRow("lower-case code kept as written")
            << "pt" << "falhou pos_ticket_locked" << unexpectedPt + u" Código do erro: pos_ticket_locked"_s;
        QTest::newRow("a code must stand alone") << "pt" << "XPOS_X_1" << unexpectedPt;
        QTest::newRow("plain wording") << "pt" << "Falha inesperada" << unexpectedPt;
        QTest::newRow("prefix not at the start is kept")
            << "pt" << "Erro. FormatException: POS_A" << unexpectedPt + u" Código do erro: POS_A"_s;
        QTest::newRow("empty") << "en" << "" << unexpectedEn;
    }
    void withoutAssets()
    {
        QFETCH(QString, code);
        QFETCH(QString, error);
        QTEST(PosText::fromCode(code).message(error), "message");
    }

    void failureValues()
    {
        const PosText pt = PosText::fromCode(u"pt"_s);
        QCOMPARE(pt.message(FormatException(u"TAX_ID_REQUIRED"_s)), u"NIF inválido."_s);
        QCOMPARE(pt.message(std::make_exception_ptr(ArgumentError(u"POS_X_1"_s))),
                 unexpectedPt + u" Código do erro: POS_X_1"_s);
        QCOMPARE(pt.message(std::runtime_error("boom")), unexpectedPt);
        QCOMPARE(pt.message(std::exception_ptr()), unexpectedPt);
        QCOMPARE(pt.message(PosSessionExpiredException()), unexpectedPt + u" Código do erro: POS_SESSION_EXPIRED"_s);
    }

    void withMessageKeys_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("a known literal is translated")
            << "en" << "Exception: Sem ligação ao servidor." << "No connection to the server.";
        QTest::newRow("a known literal in Portuguese") << "pt" << "Sem ligação ao servidor." << "Sem ligação ao servidor.";
        QTest::newRow("a literal without a translation stays Portuguese")
            << "en" << "Literal sem tradução." << "Literal sem tradução.";
        QTest::newRow("template literal with the server's wording")
            << "en" << "FormatException: Não foi possível gravar: disco cheio" << "Could not save: disco cheio";
        QTest::newRow("template literal in a language of its own")
            << "fr-BE" << "Não foi possível gravar: disco cheio" << "Enregistrement impossible : disco cheio";
        QTest::newRow("template literal: language without the key falls back to English")
            << "de" << "Não foi possível gravar: x" << "Could not save: x";
        QTest::newRow("two placeholders, lazily captured")
            << "en" << "Artigo A1 sem stock (2 un)." << "Item A1 out of stock (2 un).";
        QTest::newRow("captured value across lines")
            << "en" << "Não foi possível gravar: linha 1\nlinha 2" << "Could not save: linha 1\nlinha 2";
        QTest::newRow("empty capture") << "en" << "Não foi possível gravar: " << "Could not save: ";
        QTest::newRow("markup checked before the templates")
            << "en" << "Não foi possível gravar: <b>x</b>" << unexpectedEn;
        QTest::newRow("a text equal to an English translation is kept")
            << "pt" << "No connection to the server." << "No connection to the server.";
        QTest::newRow("a text filled from an English template is kept")
            << "pt" << "Card 12 read at 10:00." << "Card 12 read at 10:00.";
        QTest::newRow("a translated text with a code is kept as it is")
            << "pt" << "Could not save: POS_DISK_FULL" << "Could not save: POS_DISK_FULL";
        QTest::newRow("no template matches: code line")
            << "en" << "Gravação falhou POS_DISK_FULL" << unexpectedEn + u" Error code: POS_DISK_FULL"_s;
    }
    void withMessageKeys()
    {
        loadAssets(translations, messageKeys);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QTEST(PosText::fromCode(code).message(error), "message");
    }

    void capturedMarkupBecomesTheServerErrorText()
    {
        // A capture holding "<" without forming a tag (markup is refused before the templates).
        loadAssets(translations, messageKeys);
        QCOMPARE(PosText::fromCode(u"en"_s).message(u"Não foi possível gravar: a < b"_s),
                 u"Could not save: Error processing server response"_s);
        QCOMPARE(PosText::fromCode(u"pt"_s).message(u"Não foi possível gravar: a < b"_s),
                 u"Não foi possível gravar: Erro ao processar resposta do servidor"_s);
    }

    void firstMatchingTemplateInFileOrderWins()
    {
        loadAssets(R"({"en": {"messages": {"first": "First: {a}", "second": "Second: [{a}] [{b}]"}}})",
                   R"({"Erro: {a}": "first", "Erro: {a}{b}": "second"})");
        QCOMPARE(PosText::fromCode(u"en"_s).message(u"Erro: 42"_s), u"First: 42"_s);
        loadAssets(R"({"en": {"messages": {"first": "First: {a}", "second": "Second: [{a}] [{b}]"}}})",
                   R"({"Erro: {a}{b}": "second", "Erro: {a}": "first"})");
        // Lazy captures: the first placeholder takes as little as it can.
        QCOMPARE(PosText::fromCode(u"en"_s).message(u"Erro: 42"_s), u"Second: [] [42]"_s);
    }

    void literal()
    {
        const PosText en = PosText::fromCode(u"en-US"_s);
        // Without assets the Portuguese wording stays, with its placeholders filled.
        QCOMPARE(en.literal(u"Não foi possível gravar: {error}"_s, {{u"error"_s, u"x"_s}}),
                 u"Não foi possível gravar: x"_s);
        loadAssets(translations, messageKeys);
        QCOMPARE(en.literal(u"Não foi possível gravar: {error}"_s, {{u"error"_s, u"x"_s}}), u"Could not save: x"_s);
        QCOMPARE(PosText::fromCode(u"fr"_s).literal(u"Não foi possível gravar: {error}"_s),
                 u"Enregistrement impossible : {error}"_s);
        QCOMPARE(PosText::fromCode(u"de"_s).literal(u"Sem ligação ao servidor."_s), u"No connection to the server."_s);
        QCOMPARE(en.literal(u"Texto desconhecido {n}"_s, {{u"n"_s, 3}}), u"Texto desconhecido 3"_s);
    }
};

QTEST_MAIN(TstPosTextMessage)
#include "tst_pos_text_message.moc"
