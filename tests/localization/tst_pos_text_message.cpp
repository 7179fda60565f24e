/*
 * Checks how a failure, given as text, as an exception or as an exception pointer, becomes the one
 * message an operator sees, and how Portuguese literals are translated. The expectations fix an
 * order of precedence: technical text such as markup is hidden first, then known literals and
 * templates are translated, then an error code is appended to a general sentence, which is also
 * what remains for unknown wording. Small JSON samples pin single rules, and the asset files from
 * the source tree are then run through the same calls. Each test row starts from empty assets, so
 * a test loads what it needs itself.
 */
#include "pos_error.h"
#include "pos_text.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {
// The general sentence in two languages. Where a code is shown, the expected message is this
// sentence, a space and the code line, such as "Código do erro: POS_X_1".
const QString unexpectedPt = u"Não foi possível concluir a operação. Tente novamente."_s;
const QString unexpectedEn = u"The operation could not be completed. Please try again."_s;

// Portuguese literals of the screens with their message keys, and their translations.
const QByteArray messageKeys = R"({
    "Sem ligação ao servidor.": "noServerConnection",
    "Não foi possível gravar: {error}": "saveFailed",
    "Artigo {reference} sem stock ({quantity}).": "noStockFor",
    "Literal sem tradução.": "untranslated"
})";
// The gaps matter. "untranslated" has no text in any section, French has "saveFailed" alone, and
// German is absent, so those look-ups must fall back. "cardRead" is an interface text and not a
// message, which lets a test check that filled interface texts are recognised too.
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

// Reads an asset straight from the source tree. The macro must expand to a string literal, because
// it is joined with "/assets/" at compile time. A file that cannot be opened gives an empty array,
// not an error, so the callers' own checks have to notice it.
QByteArray shippedAsset(const QString &name)
{
    QFile file(QStringLiteral(VELTARO_SOURCE_DIR "/assets/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Turning failures into one message for the operator, and the Portuguese literals of the screens.
class TstPosTextMessage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestContext> _context;

    // Stores the files first and then waits for the load, so that messages built afterwards use
    // the new tables. A second call within a test replaces the first set.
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
    // No locale needs resetting here, because the tests name their language through fromCode() and
    // leave the device and the configured code alone.
    void cleanup() { _context.reset(); }

    void withoutAssets_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        // "FormatException: " is dropped and the code left over maps to a text of its own, not to
        // the general sentence with a code line.
        QTest::newRow("tax id code after the kind prefix")
            << "pt" << "FormatException: TAX_ID_REQUIRED" << "NIF inválido.";
        QTest::newRow("tax id code anywhere, in English")
            << "en" << "Invalid argument(s): close refused (TAX_ID_REQUIRED)" << "Invalid tax ID.";
        // The code maps to a key that has no built-in text, so without assets the key itself is
        // shown.
        QTest::newRow("credit note code: asset-only key")
            << "pt" << "Exception: CREDIT_NOTE_REFERENCE_REQUIRED" << "creditNoteReferenceRequired";
        QTest::newRow("SOAP fault") << "pt" << "Bad state: <soap:Fault><faultstring>x</faultstring></soap:Fault>"
                                    << unexpectedPt;
        // POS_X_1 would normally earn a code line, but the markup is checked first and hides
        // everything, the code included.
        QTest::newRow("SOAP fault wins over an error code") << "pt" << "POS_X_1 <soap:Fault>" << unexpectedPt;
        QTest::newRow("any markup tag") << "en" << "reply: <html><body>502</body></html>" << unexpectedEn;
        // The same holds for database wording: ERRO_77 is not shown, since the text around it is
        // technical.
        QTest::newRow("database text with a code") << "pt" << "ERRO_77 SQL Server timeout" << unexpectedPt;
        QTest::newRow("stack trace, any case") << "pt" << "stack TRACE follows" << unexpectedPt;
        QTest::newRow("application error code") << "pt" << "Exception: POS_X_1"
                                                << unexpectedPt + u" Código do erro: POS_X_1"_s;
        // The code ends before the full stop, which is not carried into the message.
        QTest::newRow("server error code in a sentence, English")
            << "en" << "Server said ERRO_SERIE_FECHADA." << unexpectedEn + u" Error code: ERRO_SERIE_FECHADA"_s;
        // Codes are matched without regard to case but shown as they were written.
        QTest::newRow("lower-case code kept as written")
            << "pt" << "falhou pos_ticket_locked" << unexpectedPt + u" Código do erro: pos_ticket_locked"_s;
        // The X in front makes POS_X_1 part of a longer word, so no code is found and no code line
        // is added.
        QTest::newRow("a code must stand alone") << "pt" << "XPOS_X_1" << unexpectedPt;
        QTest::newRow("plain wording") << "pt" << "Falha inesperada" << unexpectedPt;
        QTest::newRow("prefix not at the start is kept")
            << "pt" << "Erro. FormatException: POS_A" << unexpectedPt + u" Código do erro: POS_A"_s;
        // An empty text still gives the operator a sentence.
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
        // The pointer is unwrapped to the exception inside, whose text then takes the same path as
        // a plain string.
        QCOMPARE(pt.message(std::make_exception_ptr(ArgumentError(u"POS_X_1"_s))),
                 unexpectedPt + u" Código do erro: POS_X_1"_s);
        // The text of a foreign exception is not shown: "boom" holds no code and is no known
        // literal, so the general sentence replaces it.
        QCOMPARE(pt.message(std::runtime_error("boom")), unexpectedPt);
        // A null pointer holds no exception to unwrap and gives the general sentence.
        QCOMPARE(pt.message(std::exception_ptr()), unexpectedPt);
        // Built without arguments, this exception brings its own code, and the code line shows it.
        QCOMPARE(pt.message(PosSessionExpiredException()), unexpectedPt + u" Código do erro: POS_SESSION_EXPIRED"_s);
    }

    void withMessageKeys_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        // The kind prefix is removed before the literal is looked up; with it, the text would not
        // equal any key of the table.
        QTest::newRow("a known literal is translated")
            << "en" << "Exception: Sem ligação ao servidor." << "No connection to the server.";
        QTest::newRow("a known literal in Portuguese") << "pt" << "Sem ligação ao servidor." << "Sem ligação ao servidor.";
        // The key exists but has no text in any language. The Portuguese wording is shown then,
        // unlike ui(), which would return the key.
        QTest::newRow("a literal without a translation stays Portuguese")
            << "en" << "Literal sem tradução." << "Literal sem tradução.";
        // The template captures error = "disco cheio" and puts it into the English text. The
        // captured part stays in the server's language.
        QTest::newRow("template literal with the server's wording")
            << "en" << "FormatException: Não foi possível gravar: disco cheio" << "Could not save: disco cheio";
        QTest::newRow("template literal in a language of its own")
            << "fr-BE" << "Não foi possível gravar: disco cheio" << "Enregistrement impossible : disco cheio";
        QTest::newRow("template literal: language without the key falls back to English")
            << "de" << "Não foi possível gravar: x" << "Could not save: x";
        // The captures are reference = "A1" and quantity = "2 un". The parentheses and the final
        // full stop belong to the template and so are not captured.
        QTest::newRow("two placeholders, lazily captured")
            << "en" << "Artigo A1 sem stock (2 un)." << "Item A1 out of stock (2 un).";
        // A placeholder has to match line breaks as well, or a reply of several lines would end as
        // the general sentence.
        QTest::newRow("captured value across lines")
            << "en" << "Não foi possível gravar: linha 1\nlinha 2" << "Could not save: linha 1\nlinha 2";
        // The trailing space is part of the template, so the text must not be trimmed before
        // matching; the capture is then empty.
        QTest::newRow("empty capture") << "en" << "Não foi possível gravar: " << "Could not save: ";
        // The template would fit, but the tag is found first, so nothing from the text reaches the
        // screen.
        QTest::newRow("markup checked before the templates")
            << "en" << "Não foi possível gravar: <b>x</b>" << unexpectedEn;
        // The text is already a translation, though not in the operator's language. It is passed
        // on as it is and not replaced by the general sentence.
        QTest::newRow("a text equal to an English translation is kept")
            << "pt" << "No connection to the server." << "No connection to the server.";
        // Recognised through the interface text "cardRead" with card = "12" and time = "10:00", so
        // the search covers more than the message section.
        QTest::newRow("a text filled from an English template is kept")
            << "pt" << "Card 12 read at 10:00." << "Card 12 read at 10:00.";
        // The text fits the English "saveFailed" with error = "POS_DISK_FULL". That match comes
        // before the search for a code, so no code line is added.
        QTest::newRow("a translated text with a code is kept as it is")
            << "pt" << "Could not save: POS_DISK_FULL" << "Could not save: POS_DISK_FULL";
        QTest::newRow("no template matches: code line")
            << "en" << "Gravação falhou POS_DISK_FULL" << unexpectedEn + u" Error code: POS_DISK_FULL"_s;
    }
    void withMessageKeys()
    {
        // init() runs before each row and leaves the assets empty, so they are loaded again here.
        loadAssets(translations, messageKeys);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QTEST(PosText::fromCode(code).message(error), "message");
    }

    void capturedMarkupBecomesTheServerErrorText()
    {
        // A capture holding "<" without forming a tag (markup is refused before the templates).
        loadAssets(translations, messageKeys);
        // The whole capture "a < b" is replaced, not just the sign, by the server-error text in
        // the operator's language. The wording of the template around it stays.
        QCOMPARE(PosText::fromCode(u"en"_s).message(u"Não foi possível gravar: a < b"_s),
                 u"Could not save: Error processing server response"_s);
        QCOMPARE(PosText::fromCode(u"pt"_s).message(u"Não foi possível gravar: a < b"_s),
                 u"Não foi possível gravar: Erro ao processar resposta do servidor"_s);
    }

    void firstMatchingTemplateInFileOrderWins()
    {
        // "Erro: 42" fits both templates. With "Erro: {a}" listed first, a = "42" and the second
        // template is not reached.
        loadAssets(R"({"en": {"messages": {"first": "First: {a}", "second": "Second: [{a}] [{b}]"}}})",
                   R"({"Erro: {a}": "first", "Erro: {a}{b}": "second"})");
        QCOMPARE(PosText::fromCode(u"en"_s).message(u"Erro: 42"_s), u"First: 42"_s);
        // The same two templates in the opposite order. A table sorted by key would give the same
        // answer for both loads, so this pair holds the loader to the order of the file.
        loadAssets(R"({"en": {"messages": {"first": "First: {a}", "second": "Second: [{a}] [{b}]"}}})",
                   R"({"Erro: {a}{b}": "second", "Erro: {a}": "first"})");
        // Lazy captures: the first placeholder takes as little as it can.
        QCOMPARE(PosText::fromCode(u"en"_s).message(u"Erro: 42"_s), u"Second: [] [42]"_s);
    }

    // The assets the program ships: the failure texts it raises reach the operator, in Portuguese and translated.
    void shippedAssets_data()
    {
        // Each row gives one raised text and the two messages expected for it, so both languages
        // are checked against the same failure.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("portuguese");
        QTest::addColumn<QString>("english");
        QTest::newRow("line change without a table or tab")
            << "Exception: Selecione a mesa ou comanda." << "Selecione a mesa ou comanda." << "Select the table or tab.";
        QTest::newRow("Soap_Mob refusal") << "Bad state: O Soap_Mob recusou a operação." << "O Soap_Mob recusou a operação."
                                          << "Soap_Mob refused the operation.";
        QTest::newRow("no confirmation of a line change")
            << "Bad state: Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."
            << "Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."
            << "No confirmation from Soap_Mob. Refresh the ticket before trying again.";
        QTest::newRow("no reply to the tab registration")
            << "FormatException: Sem resposta ao registo da comanda." << "Sem resposta ao registo da comanda."
            << "No response to the tab registration.";
        QTest::newRow("entity not confirmed on the ticket")
            << "Exception: O servidor não confirmou a entidade no talão; o fecho foi impedido."
            << "O servidor não confirmou a entidade no talão; o fecho foi impedido."
            << "The server did not confirm the entity on the ticket; the close was stopped.";
        QTest::newRow("tax id not confirmed on the ticket")
            << "Exception: O servidor não confirmou o NIF no talão; o fecho foi impedido."
            << "O servidor não confirmou o NIF no talão; o fecho foi impedido."
            << "The server did not confirm the tax ID on the ticket; the close was stopped.";
        QTest::newRow("company document type missing")
            << "Exception: Empresa.Tipo_Documento não está configurado."
            << "Empresa.Tipo_Documento não está configurado." << "Empresa.Tipo_Documento is not configured.";
        // The name of the job passes through the placeholder unchanged in both languages.
        QTest::newRow("ticket edit not confirmed, with the job's name")
            << "FormatException: Não foi possível confirmar POS.Discount. Atualize o talão antes de repetir."
            << "Não foi possível confirmar POS.Discount. Atualize o talão antes de repetir."
            << "Could not confirm POS.Discount. Refresh the ticket before trying again.";
        QTest::newRow("table preview of another document type")
            << "FormatException: Visualização de mesa não suportada para o tipo de documento FT."
            << "Visualização de mesa não suportada para o tipo de documento FT."
            << "Table preview is not supported for document type FT.";
        QTest::newRow("SMTP refusal with its reply code")
            << "Exception: O servidor SMTP recusou o destinatário (resposta 550)."
            << "O servidor SMTP recusou o destinatário (resposta 550)."
            << "The SMTP server refused the recipient (reply 550).";
        // The wording also fits a template that takes whatever follows "erro:". The exact literal
        // must win, or "sem resposta" would stay untranslated inside the English sentence.
        QTest::newRow("tax id to the ticket without a reply: the literal, not the template")
            << "FormatException: Pos.Vat retornou erro: sem resposta" << "Pos.Vat retornou erro: sem resposta"
            << "Pos.Vat returned an error: no response";
        QTest::newRow("history ticket without a reply, with its number")
            << "Exception: Sem resposta ao buscar o talao 1234" << "Sem resposta ao buscar o talao 1234"
            << "No response while fetching ticket 1234";
        // The capture is "a < b". The Portuguese message changes as well, so this is not a matter
        // of translation alone.
        QTest::newRow("captured '<' becomes the server-error text")
            << "Exception: Não foi possível enviar o email (a < b)."
            << "Não foi possível enviar o email (Erro ao processar resposta do servidor)."
            << "Could not send the email (Error processing server response).";
        // Technical text stays hidden, known wording around it or not.
        QTest::newRow("SOAP fault around a known text")
            << "Bad state: <soap:Fault>O Soap_Mob recusou a operação.</soap:Fault>" << unexpectedPt << unexpectedEn;
        // The template fits, yet the database wording in its captured part hides the whole
        // message, not just the capture.
        QTest::newRow("database text inside a known template")
            << "Exception: Não foi possível enviar o email (SQL Server timeout)." << unexpectedPt << unexpectedEn;
        QTest::newRow("unknown wording") << "Exception: Falha inesperada" << unexpectedPt << unexpectedEn;
        QTest::newRow("unknown wording with a code")
            << "Exception: POS_X_1" << unexpectedPt + u" Código do erro: POS_X_1"_s << unexpectedEn + u" Error code: POS_X_1"_s;
    }
    void shippedAssets()
    {
        // Both files come from the source tree, so a change of wording in either can break a row.
        loadAssets(shippedAsset(u"pos_translations.json"_s), shippedAsset(u"pos_message_keys.json"_s));
        QFETCH(QString, error);
        QTEST(PosText::fromCode(u"pt-PT"_s).message(error), "portuguese");
        QTEST(PosText::fromCode(u"en-GB"_s).message(error), "english");
    }

    // Each literal of the shipped message keys, raised as a failure (its placeholders filled), shows as the
    // literal of the operator's language: no literal is lost to the general text or caught by another template.
    void everyShippedLiteralReachesTheOperator()
    {
        loadAssets(shippedAsset(u"pos_translations.json"_s), shippedAsset(u"pos_message_keys.json"_s));
        // Without this check, missing or unreadable key files would leave the loop with nothing to
        // do and the test would pass.
        QVERIFY(!PosTranslationAssets::messageKeys().isEmpty());
        // Matches a name in braces that holds no further brace and captures the name without them.
        static const QRegularExpression placeholder(u"\\{([^{}]+)\\}"_s);
        // Regional codes, as an operator's setting would hold them, so the step from region to
        // language is exercised too.
        const QStringList languages{u"pt-PT"_s, u"pt-BR"_s, u"es-ES"_s, u"es-419"_s, u"ca-ES"_s, u"gl-ES"_s, u"eu-ES"_s,
                                    u"fr-FR"_s, u"it-IT"_s, u"en-GB"_s, u"de-DE"_s, u"ga-IE"_s, u"nl-NL"_s};
        QStringList lost;
        for (const auto &[portuguese, key] : PosTranslationAssets::messageKeys()) {
            PosTextParams params;
            // The values are numbered "value 1", "value 2" and so on. Being different, they reveal
            // a template that puts a capture into the wrong place.
            for (const auto &match : placeholder.globalMatch(portuguese))
                params.append({match.captured(1), u"value %1"_s.arg(params.size() + 1)});
            // The failure is raised in Portuguese with its placeholders filled, so message() has
            // to find the literal and recover the values from the finished sentence.
            const QString raised = PosText::fromCode(u"pt"_s).literal(portuguese, params);
            for (const QString &code : languages) {
                const PosText text = PosText::fromCode(code);
                const QString shown = text.message(PosException(raised));
                // literal() starts from the key and the known values, message() from the raised
                // sentence alone. A difference means that the sentence was not recognised, was
                // caught by another template or lost a value.
                if (shown != text.literal(portuguese, params))
                    lost << code + u' ' + key + u": "_s + shown;
            }
        }
        // Mismatches are collected and reported together, one to a line, so a single run shows
        // every literal affected.
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));
    }

    // The workspace raises some failures with the interface text of the operator's language; those must be
    // recognised as already translated (or, where the language keeps the Portuguese text, translated).
    void interfaceTextsRaisedInTheOperatorsLanguage_data()
    {
        // Adds "sv" to the languages used above. It has no built-in table, so its interface texts
        // come from elsewhere in the fall-back chain.
        QTest::addColumn<QString>("code");
        for (const char *code : {"pt-PT", "pt-BR", "es-ES", "es-419", "ca-ES", "gl-ES", "eu-ES", "fr-FR", "it-IT",
                                 "en-GB", "de-DE", "ga-IE", "nl-NL", "sv"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void interfaceTextsRaisedInTheOperatorsLanguage()
    {
        loadAssets(shippedAsset(u"pos_translations.json"_s), shippedAsset(u"pos_message_keys.json"_s));
        QFETCH(QString, code);
        const PosText text = PosText::fromCode(code);
        const PosText portuguese = PosText::fromCode(u"pt"_s);
        for (const QString &key : {u"companyDocumentTypeReadFailed"_s, u"companyDocumentTypeNotConfigured"_s,
                                  u"ticketConfirmFailed"_s, u"ticketLinesConfirmFailed"_s, u"closeConfirmFailed"_s,
                                  u"serverCloseError"_s, u"serverCloseNumberingError"_s}) {
            // Here the failure already carries the operator's own wording, where the literals
            // above are raised in Portuguese.
            const QString raised = text.ui(key);
            const QString shown = text.message(PosException(raised));
            // The key is passed as the failure text, so a failing run names the interface text
            // that was not recognised.
            QVERIFY2(shown != text.ui(u"commonUnexpectedError"_s), qPrintable(key));
            // Where the language shows the Portuguese text, message() may translate it, so the
            // result can rightly differ from what was raised. Equality is asked for in the other
            // cases alone.
            if (raised != portuguese.ui(key))
                QCOMPARE(shown, raised);
        }
    }

    void literal()
    {
        const PosText en = PosText::fromCode(u"en-US"_s);
        // Without assets the Portuguese wording stays, with its placeholders filled.
        QCOMPARE(en.literal(u"Não foi possível gravar: {error}"_s, {{u"error"_s, u"x"_s}}),
                 u"Não foi possível gravar: x"_s);
        // The PosText object made before this load is used again after it: its next look-up must
        // already see the new tables.
        loadAssets(translations, messageKeys);
        QCOMPARE(en.literal(u"Não foi possível gravar: {error}"_s, {{u"error"_s, u"x"_s}}), u"Could not save: x"_s);
        // Called without parameters, the translated text keeps its placeholder. The space before
        // the colon belongs to the French wording.
        QCOMPARE(PosText::fromCode(u"fr"_s).literal(u"Não foi possível gravar: {error}"_s),
                 u"Enregistrement impossible : {error}"_s);
        // There is no German section, so the English message answers before the Portuguese wording
        // would.
        QCOMPARE(PosText::fromCode(u"de"_s).literal(u"Sem ligação ao servidor."_s), u"No connection to the server."_s);
        // A literal missing from the key table is returned as written, but its placeholders are
        // still filled: n = 3 gives "desconhecido 3".
        QCOMPARE(en.literal(u"Texto desconhecido {n}"_s, {{u"n"_s, 3}}), u"Texto desconhecido 3"_s);
    }
};

// Supplies the main function that runs the private slots as tests. The moc include has to follow
// the class, which is defined in this source file.
QTEST_MAIN(TstPosTextMessage)
#include "tst_pos_text_message.moc"
