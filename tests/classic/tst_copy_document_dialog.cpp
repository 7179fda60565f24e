/*
 * Drives the copy-document form at three levels: the function that turns back-office rows into
 * document types, the form's state object, and the dialog in a shown window. Loads are answered at
 * once, by a script the test settles by hand, or by a local BackOffice that replies over SOAP. A
 * test opens the dialog, lets its load settle, fills the fields and taps a button, then reads what
 * the opener got from an outcome shared with its coroutine. The types have to be loaded before one
 * can be chosen, so tests settle the load first.
 */
#include "back_office.h"
#include "classic_button.h"
#include "copy_document_dialog.h"
#include "deferred.h"
#include "number_pad.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"
#include "widget_presenter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

namespace {
using Row = ClassicPosRepository::Row;
using Rows = ClassicPosRepository::Rows;
using Pairs = QList<std::pair<QString, QString>>; // code, description, in order
using Outcome = std::optional<std::optional<CopyDocumentRequest>>; // set once the opener's wait ends
using TypesReply = Deferred<CopyDocumentTypes>;

// Follows keys() and looks each one up, so comparing the result checks the order of the types as
// well as their content.
Pairs pairsOf(const CopyDocumentTypes &types)
{
    Pairs out;
    for (const QString &code : types.keys())
        out.append({code, *types.find(code)});
    return out;
}

// Inserts in the order listed, which is how a test fixes the order of the entries in the combo
// box.
CopyDocumentTypes typesOf(const Pairs &pairs)
{
    CopyDocumentTypes types;
    for (const auto &[code, description] : pairs)
        types.insert(code, description);
    return types;
}

// A loader whose answer is ready at once: QCoro starts a task eagerly and nothing is awaited here,
// so the task has finished when the caller receives it. The types come by value, so a temporary
// argument stays valid inside the coroutine.
QCoro::Task<CopyDocumentTypes> typesNow(CopyDocumentTypes types)
{
    const CopyDocumentTypes out = types;
    co_return out;
}

// A loader answered from a script: each call takes the next answer (a Deferred the test settles).
struct ScriptedLoader
{
    // Held by shared pointer, so the test and the loader work on the same Deferred: the test
    // settles the one the dialog is waiting on.
    QList<std::shared_ptr<TypesReply>> answers;
    // Shared with the loader's lambda, so the test still reads the true number of calls after the
    // loader has been moved into the dialog.
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    // Call this for every answer before loader(), which copies the list; answers added later are
    // not seen by a loader already made.
    std::shared_ptr<TypesReply> add()
    {
        answers.append(TypesReply::make());
        return answers.last();
    }
    CopyDocumentTypesLoader loader() const
    {
        // Copies of the list and of the counter's pointer go into the lambda, so it doesn't depend
        // on this struct staying alive.
        const auto queue = answers;
        const auto count = calls;
        return [queue, count] {
            const int index = (*count)++;
            // A call past the end of the script gets a new Deferred that nobody settles, so an
            // unexpected extra load stays pending instead of reading outside the list.
            const auto reply = index < queue.size() ? queue.at(index) : TypesReply::make();
            return TypesReply::wait(reply);
        };
    }
};

// Points the session at the test's own server through apiOverride. The "tok" given here is the
// session value the request is later checked for.
GlobalData sessionAt(const BackOffice &office)
{
    return GlobalData({.empresa = "1", .sessao = "tok", .codigoLingua = "pt", .apiOverride = office.url("/pos").toString()});
}

// Four rows that give three types: NC is dropped as inactive, and TL has its code under Codigo
// instead of Tipo_Documento.
QString documentTypeRows()
{
    return BackOffice::rowsXml({
        {{"Tipo_Documento", "FT"}, {"Descricao", "Fatura"}, {"Activo", "1"}, {"Documento", "0"}},
        {{"Tipo_Documento", "FR"}, {"Descricao", "Fatura-recibo"}, {"Activo", "1"}, {"Documento", "0"}},
        {{"Tipo_Documento", "NC"}, {"Descricao", "Nota de crédito"}, {"Activo", "0"}, {"Documento", "0"}},
        {{"Codigo", "TL"}, {"Descricao", "Talão"}, {"Activo", "1"}, {"Documento", "0"}},
    });
}

// The dialog over an offscreen window, shown through the real presenter, its result kept when it closes.
struct Opened : DialogUnder<_CopyDocumentDialog>
{
    // Declared before the window, so it is constructed first and destroyed last.
    TestContext context;
    QWidget window;
    // Holds three cases: the outer optional is empty while the dialog is open, the inner one is
    // empty when it closed without a request, and both are set when it gave one.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    QCoro::Task<void> opener;

    explicit Opened(CopyDocumentTypesLoader loader)
    {
        root = &window;
        window.resize(970, 600);
        window.show();
        AppContext::instance().presenter = new WidgetPresenter(&window); // owned by the window
        // Runs up to the first suspension at once, so the dialog is already there when the
        // constructor returns. The presenter has to be set before this.
        opener = open(&window, std::move(loader), outcome);
    }

    // Static, with the loader and outcome taken by value, so the coroutine's frame owns what it
    // uses and never reaches through an Opened object.
    static QCoro::Task<void> open(QWidget *window, CopyDocumentTypesLoader loader, std::shared_ptr<Outcome> outcome)
    {
        auto showing = showCopyDocumentDialog(window, std::move(loader));
        const std::optional<CopyDocumentRequest> request = co_await std::move(showing);
        *outcome = request;
    }

    QComboBox *type() const { return child<QComboBox>(QStringLiteral("copy-document-type")); }
    QLineEdit *series() const { return child<QLineEdit>(QStringLiteral("copy-document-series")); }
    QLineEdit *number() const { return child<QLineEdit>(QStringLiteral("copy-document-number")); }
    ClassicButton *button(const QString &name) const { return child<ClassicButton>(name); }
    // The text the operator can see under a field. A missing or hidden label gives an empty
    // string, so text left in a hidden label doesn't count as an error.
    QString error(const QString &field) const
    {
        auto *line = child<QLabel>(QStringLiteral("copy-document-%1-error").arg(field));
        return line && line->isVisible() ? line->text() : QString();
    }

    // Chooses the entry by keyboard, as an operator without a mouse would.
    void chooseType(int index)
    {
        auto *box = type();
        box->setFocus();
        // Starting with nothing chosen (-1), index 2 takes three key presses. The limit of 20 ends
        // the loop when the box doesn't react, for example while it is disabled.
        for (int step = 0; step < 20 && box->currentIndex() < index; ++step)
            QTest::keyClick(box, Qt::Key_Down);
        for (int step = 0; step < 20 && box->currentIndex() > index; ++step)
            QTest::keyClick(box, Qt::Key_Up);
        // On a mismatch the macro records the failure and returns from this helper only, so the
        // calling test still runs on.
        QCOMPARE_EQ(box->currentIndex(), index);
    }

};
} // namespace

// Allows both types as columns of a data table. The macro specialises a Qt template, so it must
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Pairs)

class TstCopyDocumentDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the slot ending in _data first and then runs the test of the same name once
    // for each row it added.
    void documentTypesFromRows_data();
    void documentTypesFromRows();
    void checks_data();
    void checks();
    void statesOfTheLoad_data();
    void statesOfTheLoad();
    void retryAfterAFailedLoad();
    void reloadWithoutTheChosenTypeClearsIt();
    void loadEndingAfterTheDialogClosedChangesNothing();
    void anExpiredSessionIsLeftToItsEnd();
    void copyByKeyboardAndClicks();
    void numberOnThePad();
    void cancelAndDismissGiveNothing_data();
    void cancelAndDismissGiveNothing();
    void documentTypesFromTheBackOffice();
    void faultyLookupShowsTheServerError();
};

void TstCopyDocumentDialog::documentTypesFromRows_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Pairs>("types");
    // A null string leaves the field out of the row, while "" sets it to blank. That is how the
    // cases tell a missing Tipo_Documento from an empty one.
    const auto row = [](QString activo, QString documento, QString tipo, QString descricao) {
        Row r;
        if (!activo.isNull())
            r.set("Activo", activo);
        if (!documento.isNull())
            r.set("Documento", documento);
        if (!tipo.isNull())
            r.set("Tipo_Documento", tipo);
        if (!descricao.isNull())
            r.set("Descricao", descricao);
        return r;
    };
    QTest::newRow("active type") << Rows{row("1", "0", "FT", "Fatura")} << Pairs{{"FT", "Fatura"}};
    QTest::newRow("values trimmed") << Rows{row(" 1 ", " 0 ", " FT ", " Fatura ")} << Pairs{{"FT", "Fatura"}};
    // Only the Documento value differs from the accepted row above: 1 drops the row where 0 keeps
    // it.
    QTest::newRow("a document itself") << Rows{row("1", "1", "FT", "Fatura")} << Pairs{};
    QTest::newRow("inactive") << Rows{row("0", "0", "FT", "Fatura")} << Pairs{};
    QTest::newRow("without Activo") << Rows{row({}, "0", "FT", "Fatura")} << Pairs{};
    QTest::newRow("without Documento") << Rows{row("1", {}, "FT", "Fatura")} << Pairs{};
    Row byCodigo = row("1", "0", {}, "Talão");
    // The blanks check that the fallback code is trimmed just like Tipo_Documento.
    byCodigo.set("Codigo", " TL ");
    QTest::newRow("Codigo when no Tipo_Documento") << Rows{byCodigo} << Pairs{{"TL", "Talão"}};
    Row blankTipo = row("1", "0", "", "Talão");
    blankTipo.set("Codigo", "TL");
    QTest::newRow("Codigo when Tipo_Documento is blank") << Rows{blankTipo} << Pairs{{"TL", "Talão"}};
    Row both = row("1", "0", "FT", "Fatura");
    both.set("Codigo", "99");
    QTest::newRow("Tipo_Documento before Codigo") << Rows{both} << Pairs{{"FT", "Fatura"}};
    QTest::newRow("no code") << Rows{row("1", "0", {}, "Fatura")} << Pairs{};
    // The description is blank only after trimming, so the row has to be dropped on the trimmed
    // value.
    QTest::newRow("blank description") << Rows{row("1", "0", "FT", "  ")} << Pairs{};
    QTest::newRow("rows keep their order")
        << Rows{row("1", "0", "FT", "Fatura"), row("1", "0", "FR", "Fatura-recibo"), row("1", "0", "TL", "Talão")}
        << Pairs{{"FT", "Fatura"}, {"FR", "Fatura-recibo"}, {"TL", "Talão"}};
    // FT enters at position 0 and FR at 1; the third row changes the description of FT to "Fatura
    // (2)" but leaves it at position 0.
    QTest::newRow("a later row of a code replaces it in place")
        << Rows{row("1", "0", "FT", "Fatura"), row("1", "0", "FR", "Fatura-recibo"), row("1", "0", "FT", "Fatura (2)")}
        << Pairs{{"FT", "Fatura (2)"}, {"FR", "Fatura-recibo"}};
    // Inactive rows have to be dropped before the replacement by code, otherwise "Velha" would
    // overwrite the active description.
    QTest::newRow("an inactive later row replaces nothing")
        << Rows{row("1", "0", "FT", "Fatura"), row("0", "0", "FT", "Velha")} << Pairs{{"FT", "Fatura"}};
}

void TstCopyDocumentDialog::documentTypesFromRows()
{
    QFETCH(Rows, rows);
    QFETCH(Pairs, types);
    QCOMPARE(pairsOf(copyDocumentTypesFromRows(rows)), types);
}

void TstCopyDocumentDialog::checks_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("typeError");
    QTest::addColumn<QString>("seriesError");
    QTest::addColumn<QString>("numberError");
    QTest::addColumn<std::optional<CopyDocumentRequest>>("request");
    const QString noType = "Selecionar tipo", noSeries = "Indique a série", noNumber = "Indique o número";
    // The code is fixed to FR because every row that chooses a type chooses that one.
    const auto ok = [](QString series, QString number) {
        return std::optional<CopyDocumentRequest>(CopyDocumentRequest{"FR", series, number});
    };
    const std::optional<CopyDocumentRequest> none;
    QTest::newRow("all valid") << true << "A" << "15" << "" << "" << "" << ok("A", "15");
    QTest::newRow("series and number trimmed") << true << " A " << " 42 " << "" << "" << "" << ok("A", "42");
    // 2147483647 is the largest signed 32-bit integer; a later row checks that one more is
    // refused.
    QTest::newRow("largest number") << true << "A" << "2147483647" << "" << "" << "" << ok("A", "2147483647");
    QTest::newRow("one") << true << "A" << "1" << "" << "" << "" << ok("A", "1");
    // The number travels as text, so "007" is checked as 7 but reaches the request unchanged.
    QTest::newRow("leading zeros kept") << true << "A" << "007" << "" << "" << "" << ok("A", "007");
    QTest::newRow("zero") << true << "A" << "0" << "" << "" << noNumber << none;
    QTest::newRow("zeros only") << true << "A" << "000" << "" << "" << noNumber << none;
    QTest::newRow("one past the largest") << true << "A" << "2147483648" << "" << "" << noNumber << none;
    // Even without its leading zeros this exceeds a signed 64-bit integer, so a conversion that
    // overflows must count as invalid and not wrap to some accepted value.
    QTest::newRow("far too long") << true << "A" << "000099999999999999999999" << "" << "" << noNumber << none;
    QTest::newRow("plus sign") << true << "A" << "+5" << "" << "" << noNumber << none;
    QTest::newRow("minus sign") << true << "A" << "-5" << "" << "" << noNumber << none;
    QTest::newRow("decimal point") << true << "A" << "1.5" << "" << "" << noNumber << none;
    QTest::newRow("decimal comma") << true << "A" << "1,5" << "" << "" << noNumber << none;
    QTest::newRow("blank inside") << true << "A" << "1 5" << "" << "" << noNumber << none;
    // These are Arabic-Indic digits for 42. Unicode-aware tests such as QChar::isDigit accept
    // them, but the number must consist of ASCII digits.
    QTest::newRow("other digits") << true << "A" << "٤٢" << "" << "" << noNumber << none;
    QTest::newRow("empty number") << true << "A" << "" << "" << "" << noNumber << none;
    QTest::newRow("series of blanks") << true << "   " << "15" << "" << noSeries << "" << none;
    QTest::newRow("no type") << false << "A" << "15" << noType << "" << "" << none;
    // All three messages are expected together, so the checks may not stop at the first failure.
    QTest::newRow("everything missing") << false << "" << "" << noType << noSeries << noNumber << none;
}

// Runs each row twice, on the bare state and then through the widgets, so a mismatch between the
// form and its rules shows up.
void TstCopyDocumentDialog::checks()
{
    QFETCH(bool, choose);
    QFETCH(QString, series);
    QFETCH(QString, number);
    QFETCH(QString, typeError);
    QFETCH(QString, seriesError);
    QFETCH(QString, numberError);
    QFETCH(std::optional<CopyDocumentRequest>, request);

    // The state alone, as the dialog drives it.
    TestContext context;
    _CopyDocumentDialogState state(
        [] { return typesNow(typesOf({{"FT", "Fatura"}, {"FR", "Fatura-recibo"}})); }, PosText::current());
    // The load has to finish first, because selectType is ignored while loading.
    syncAwait(state._loadDocumentTypes());
    if (choose)
        state.selectType("FR");
    state.setSeries(series);
    state.setNumber(number);
    // Submitting is what fills the three error fields, so it comes before they are read.
    QCOMPARE(state.submit(), request);
    QCOMPARE(state.documentTypeError.value_or(QString()), typeError);
    QCOMPARE(state.seriesError.value_or(QString()), seriesError);
    QCOMPARE(state.numberError.value_or(QString()), numberError);

    // The dialog: typed and clicked; the messages appear under the fields, and only a valid form closes it.
    Opened opened([] { return typesNow(typesOf({{"FT", "Fatura"}, {"FR", "Fatura-recibo"}})); });
    QVERIFY(opened.dialog());
    // Index 1 is FR in the list above, the same type the bare state selected.
    if (choose)
        opened.chooseType(1);
    typeInto(opened.series(), series);
    typeInto(opened.number(), number);
    QVERIFY(opened.error("type").isEmpty() && opened.error("number").isEmpty()); // checks run only on the button
    tap(opened.button("copy-document-copy"));
    if (request) {
        QTRY_VERIFY(opened.outcome->has_value());
        // The first star goes through the shared pointer and the second through the outer
        // optional, leaving an optional request to compare.
        QCOMPARE(**opened.outcome, request);
        return;
    }
    QCOMPARE(opened.error("type"), typeError);
    QCOMPARE(opened.error("series"), seriesError);
    QCOMPARE(opened.error("number"), numberError);
    // Closing can need a turn of the event loop; without this pause the next check could pass just
    // because the dialog had not closed yet.
    QTest::qWait(20);
    QVERIFY(!opened.outcome->has_value());
    QVERIFY(opened.dialog()->isVisible()); // invalid input never leaves the dialog
    if (QByteArray(QTest::currentDataTag()) == "everything missing")
        opened.shot("copy_document_checks.png");
}

void TstCopyDocumentDialog::statesOfTheLoad_data()
{
    QTest::addColumn<QString>("outcome"); // "pending", "failed", "empty", "loaded"
    QTest::addColumn<bool>("typeEnabled");
    QTest::addColumn<bool>("copyEnabled");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<QString>("message"); // with the retry button; "" for neither
    QTest::newRow("loading") << "pending" << false << false << true << "";
    QTest::newRow("failed") << "failed" << false << false << false << "Erro ao processar resposta do servidor";
    // An empty answer is not a failure: the box is enabled, but copying stays off and retry is
    // offered.
    QTest::newRow("no choices") << "empty" << true << false << false << "Nenhum documento disponível.";
    QTest::newRow("choices") << "loaded" << true << true << false << "";
}

void TstCopyDocumentDialog::statesOfTheLoad()
{
    QFETCH(QString, outcome);
    QFETCH(bool, typeEnabled);
    QFETCH(bool, copyEnabled);
    QFETCH(bool, progress);
    QFETCH(QString, message);

    ScriptedLoader script;
    const auto reply = script.add();
    Opened opened(script.loader());
    QVERIFY(opened.dialog());
    auto &state = opened.dialog()->state();
    // True before anything is settled, so opening the dialog starts the load by itself.
    QVERIFY(state.loading);
    // The exception's text differs from the expected message, so this case also shows that the
    // operator gets the general message and not the exception's own.
    if (outcome == u"failed")
        reply->fail(PosException("Sem resposta do servidor SOAP."));
    else if (outcome == u"empty")
        reply->resolve({});
    else if (outcome == u"loaded")
        reply->resolve(typesOf({{"FT", "Fatura"}, {"FR", "Fatura-recibo"}}));
    // Checked without waiting: settling the Deferred resumes the load inside the call, so state
    // and widgets are up to date here.
    QCOMPARE(state.loading, outcome == u"pending");
    QCOMPARE(state.failed, outcome == u"failed");

    QCOMPARE(opened.type()->isEnabled(), typeEnabled);
    QCOMPARE(opened.button("copy-document-copy")->isEnabled(), copyEnabled);
    QCOMPARE(opened.child<QProgressBar>("copy-document-progress")->isVisible(), progress);
    auto *retry = opened.button("copy-document-retry");
    // The retry button and the message appear together, so an empty message column means that
    // neither is shown.
    QCOMPARE(retry->isVisible(), !message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(opened.child<QLabel>("copy-document-load-message")->text(), message);
    if (outcome == u"loaded") {
        QCOMPARE(opened.type()->count(), 2);
        QCOMPARE(opened.type()->itemText(1), QString("Fatura-recibo"));
        QCOMPARE(opened.type()->currentIndex(), -1); // nothing chosen at first
    }

    // A tap on the disabled main button does nothing at all, not even the checks.
    if (!copyEnabled) {
        tap(opened.button("copy-document-copy"));
        QVERIFY(opened.error("type").isEmpty());
        QVERIFY(opened.dialog()->isVisible());
    }
    opened.shot(QStringLiteral("copy_document_%1.png").arg(outcome));
}

void TstCopyDocumentDialog::retryAfterAFailedLoad()
{
    ScriptedLoader script;
    const auto first = script.add();
    const auto second = script.add();
    Opened opened(script.loader());
    first->fail(FormatException("O Soap_Mob devolveu um erro."));
    QVERIFY(opened.dialog()->state().failed);
    tap(opened.button("copy-document-retry"));
    // One call from opening the dialog and one from the retry button.
    QCOMPARE(*script.calls, 2);
    QVERIFY(opened.dialog()->state().loading);
    QVERIFY(!opened.dialog()->state().failed); // cleared as the new load starts
    QVERIFY(opened.child<QProgressBar>("copy-document-progress")->isVisible());
    QVERIFY(!opened.button("copy-document-retry")->isVisible());
    second->resolve(typesOf({{"FT", "Fatura"}}));
    QVERIFY(opened.type()->isEnabled());
    QVERIFY(opened.button("copy-document-copy")->isEnabled());
    QCOMPARE(opened.type()->itemText(0), QString("Fatura"));
}

void TstCopyDocumentDialog::reloadWithoutTheChosenTypeClearsIt()
{
    TestContext context;
    ScriptedLoader script;
    const auto first = script.add();
    const auto second = script.add();
    _CopyDocumentDialogState state(script.loader(), PosText::current());
    // The returned task is dropped on purpose; the coroutine goes on by itself and finishes when
    // the test settles the answer.
    state._loadDocumentTypes();
    first->resolve(typesOf({{"FT", "Fatura"}, {"FR", "Fatura-recibo"}}));
    state.selectType("FR");
    QCOMPARE(state.selectedCode, std::optional<QString>("FR"));
    state._loadDocumentTypes();
    state.selectType("FT"); // not while loading
    QCOMPARE(state.selectedCode, std::optional<QString>("FR"));
    // FR is no longer listed, so the choice is cleared, and the submit below fails on the type
    // although series and number are valid.
    second->resolve(typesOf({{"FT", "Fatura"}}));
    QVERIFY(!state.selectedCode);
    state.setSeries("A");
    state.setNumber("3");
    QVERIFY(!state.submit());
    QCOMPARE(state.documentTypeError, std::optional<QString>("Selecionar tipo"));

    // A reload that still lists the chosen type keeps it.
    ScriptedLoader again;
    const auto one = again.add();
    const auto two = again.add();
    _CopyDocumentDialogState kept(again.loader(), PosText::current());
    kept._loadDocumentTypes();
    one->resolve(typesOf({{"FT", "Fatura"}, {"FR", "Fatura-recibo"}}));
    kept.selectType("FT");
    kept._loadDocumentTypes();
    // The order is reversed, moving FT from index 0 to 1, so the choice is shown to follow the
    // code and not the position.
    two->resolve(typesOf({{"FR", "Fatura-recibo"}, {"FT", "Fatura"}}));
    QCOMPARE(kept.selectedCode, std::optional<QString>("FT"));
}

void TstCopyDocumentDialog::loadEndingAfterTheDialogClosedChangesNothing()
{
    ScriptedLoader script;
    const auto reply = script.add();
    Opened opened(script.loader());
    // A QPointer turns null when the dialog is destroyed, so it can be tested after closing
    // without touching freed memory.
    QPointer<_CopyDocumentDialog> dialog = opened.dialog();
    tap(opened.button("copy-document-cancel"));
    QTRY_VERIFY(opened.outcome->has_value());
    QVERIFY(!**opened.outcome);
    reply->resolve(typesOf({{"FT", "Fatura"}})); // the dialog may still be about to go, or gone
    // If the dialog still exists, loading must remain true: a late answer may not be applied to a
    // closed dialog.
    if (dialog)
        QVERIFY(dialog->state().loading);
    QTRY_VERIFY(!dialog);
}

// A load that meets the end of the session says nothing of it: the session's end closes every dialog, this one too.
void TstCopyDocumentDialog::anExpiredSessionIsLeftToItsEnd()
{
    ScriptedLoader script;
    const auto reply = script.add();
    Opened opened(script.loader());
    reply->fail(PosSessionExpiredException());
    // Any other exception in these tests sets failed; this one leaves the dialog open without the
    // error state.
    QVERIFY(!opened.dialog()->state().failed);
    QVERIFY(!opened.outcome->has_value());
    AppContext::instance().presenter->closeAll();
    QTRY_VERIFY(opened.outcome->has_value());
    QVERIFY(!**opened.outcome);
}

void TstCopyDocumentDialog::copyByKeyboardAndClicks()
{
    Opened opened([] { return typesNow(typesOf({{"FT", "Fatura"}, {"FR", "Fatura-recibo"}, {"TL", "Talão"}})); });
    opened.chooseType(2);
    QCOMPARE(opened.dialog()->state().selectedCode, std::optional<QString>("TL"));
    // The blanks around both values are typed on purpose; the request below has them trimmed.
    QTest::keyClicks(opened.series(), " 2026A ");
    QTest::keyClicks(opened.number(), "  1234 ");
    opened.shot("copy_document_filled.png");
    tap(opened.button("copy-document-copy"));
    QTRY_VERIFY(opened.outcome->has_value());
    QCOMPARE(**opened.outcome, (CopyDocumentRequest{"TL", "2026A", "1234"}));
}

// On a touch terminal the number is tapped on the program's number pad, which takes no comma.
void TstCopyDocumentDialog::numberOnThePad()
{
    Opened opened([] { return typesNow(typesOf({{"FT", "Fatura"}, {"FR", "Fatura-recibo"}})); });
    opened.chooseType(1);
    QTest::keyClicks(opened.series(), "A");
    // A real mouse click, since it is the press on the field that brings up the pad.
    QTest::mouseClick(opened.number(), Qt::LeftButton, {}, opened.number()->rect().center());
    NumberPad *pad = NumberPad::open();
    QVERIFY(pad);
    QVERIFY(!pad->findChild<QAbstractButton *>(QStringLiteral("number-pad-comma")));
    // "ok" has to come last: it closes the pad, whose buttons are looked up afresh for each key.
    for (const QString key : {"4", "2", "ok"}) {
        auto *button = pad->findChild<QAbstractButton *>(QStringLiteral("number-pad-") + key);
        QVERIFY2(button, qPrintable(key));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    QCOMPARE(opened.number()->text(), QStringLiteral("42"));
    QVERIFY(!NumberPad::open());
    tap(opened.button("copy-document-copy"));
    QTRY_VERIFY(opened.outcome->has_value());
    QCOMPARE(**opened.outcome, (CopyDocumentRequest{"FR", "A", "42"}));
}

void TstCopyDocumentDialog::cancelAndDismissGiveNothing_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("escape key") << true;
}

void TstCopyDocumentDialog::cancelAndDismissGiveNothing()
{
    QFETCH(bool, byEscape);
    Opened opened([] { return typesNow(typesOf({{"FT", "Fatura"}})); });
    // The form is filled in completely, so an empty result can only come from the dismissal and
    // not from a failed check.
    opened.chooseType(0);
    QTest::keyClicks(opened.series(), "A");
    QTest::keyClicks(opened.number(), "9");
    if (byEscape)
        QTest::keyClick(opened.number(), Qt::Key_Escape);
    else
        tap(opened.button("copy-document-cancel"));
    QTRY_VERIFY(opened.outcome->has_value());
    QVERIFY(!**opened.outcome);
}

void TstCopyDocumentDialog::documentTypesFromTheBackOffice()
{
    BackOffice office;
    office.answer("Lookup.DocumentType", BackOfficeReply::soapResult("SX", documentTypeRows()));
    const GlobalData session = sessionAt(office);
    // The session is captured by value because the dialog calls the loader on its own, and again
    // on each retry.
    Opened opened([session] { return readCopyDocumentTypes(session); });
    // Unlike the scripted loads this one goes through a real server, so the event loop must run
    // until the reply is in, for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!opened.dialog()->state().loading, 10000);
    QVERIFY(!opened.dialog()->state().failed);
    QCOMPARE(pairsOf(opened.dialog()->state().documentTypes),
             (Pairs{{"FT", "Fatura"}, {"FR", "Fatura-recibo"}, {"TL", "Talão"}}));
    QCOMPARE(office.requests().size(), 1);
    const auto &request = office.requests().first();
    QCOMPARE(request.operation, QString("SX"));
    QCOMPARE(request.action, QString("Lookup.DocumentType"));
    QCOMPARE(request.session, QString("tok"));
    // The session has a language code, "pt", but this lookup must not send it.
    QVERIFY(!request.value("Codigo_Lingua"));

    opened.chooseType(1);
    QTest::keyClicks(opened.series(), "B");
    QTest::keyClicks(opened.number(), "77");
    tap(opened.button("copy-document-copy"));
    QTRY_VERIFY(opened.outcome->has_value());
    QCOMPARE(**opened.outcome, (CopyDocumentRequest{"FR", "B", "77"}));
}

void TstCopyDocumentDialog::faultyLookupShowsTheServerError()
{
    BackOffice office;
    // The replies are used up in order: a SOAP fault, a well-formed result with an error status,
    // then usable rows. The first two have to look the same to the operator.
    office.answerOnce("Lookup.DocumentType", BackOfficeReply::fault("Lookup indisponível"));
    office.answerOnce("Lookup.DocumentType",
                      BackOfficeReply::soapResult("SX", "<Resultado><Status>ERRO</Status></Resultado>"));
    office.answerOnce("Lookup.DocumentType", BackOfficeReply::soapResult("SX", documentTypeRows()));
    const GlobalData session = sessionAt(office);
    Opened opened([session] { return readCopyDocumentTypes(session); });
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTRY_VERIFY_WITH_TIMEOUT(!opened.dialog()->state().loading, 10000);
        QVERIFY2(opened.dialog()->state().failed, qPrintable(QString::number(attempt)));
        QCOMPARE(opened.child<QLabel>("copy-document-load-message")->text(),
                 QString("Erro ao processar resposta do servidor"));
        QVERIFY(!opened.button("copy-document-copy")->isEnabled());
        if (attempt == 1)
            opened.shot("copy_document_failed_server.png");
        // The tap sets loading again straight away, so the wait that follows cannot pass on the
        // state of the attempt before. The second tap starts the load that succeeds.
        tap(opened.button("copy-document-retry"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!opened.dialog()->state().loading, 10000);
    QVERIFY(!opened.dialog()->state().failed);
    QCOMPARE(opened.type()->count(), 3);
    // One request from opening and two from the retries, so no attempt was repeated behind the
    // operator's back.
    QCOMPARE(office.requestsFor("Lookup.DocumentType").size(), 3);
}

// Supplies main() with an application object for the widgets. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and must be complete by then.
QTEST_MAIN(TstCopyDocumentDialog)
#include "tst_copy_document_dialog.moc"
