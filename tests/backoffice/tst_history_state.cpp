/*
 * Tests the history's state object without its screen: alias look-up, list and ticket parsing,
 * search, loading and the reopening of a document. The parsers are static and get hand-made rows
 * or replies directly. The rest goes through History, which joins a state to a fake back office
 * and collects each document announced by documentReady. Loads and reopenings run to their end
 * before a test goes on, and a document can be opened only after a load has filled the list.
 */
#include "backoffice_fixture.h"
#include "pos_error.h"
#include "pos_history_screen_state.h"

#include <QSignalSpy>

using namespace BackofficeFixture;

// Lets QTest::addColumn and QFETCH carry these types in the data tables; the declarations have to
// come before their first use there.
Q_DECLARE_METATYPE(BackOfficeReply)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QString dataSet(const QList<Pairs> &rows)
{
    return BackOffice::rowsXml(rows);
}

// The tests rely on these details: ticket 12 mixes a slashed date with a full stop in its total,
// 13 has dashes and a comma, and 14 has a blank total plus the origin and reason of a credit note.
// Only 12 has a table and a tax id.
const QList<Pairs> historyRows = {
    {{"Talao", "12"}, {"Tipo_Documento", "FS"}, {"Serie", "A"}, {"Numero_Documento", "77"}, {"Data", "2026/12/16"},
     {"Valor_Total", "5.10"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "501964843"}, {"Mesa", "4"},
     {"Valor_Impostos", "0,70"}, {"Payment_Type", "N"}, {"Valor_Pago", "10,00"}},
    {{"Talao", "13"}, {"Tipo_Documento", "FR"}, {"Serie", "B"}, {"Numero_Documento", "8"}, {"Data", "2026-12-15"},
     {"Valor_Total", "80,00"}, {"Nome", "Rui Costa"}},
    {{"Talao", "14"}, {"Tipo_Documento", "NC"}, {"Serie", "A"}, {"Numero_Documento", "3"}, {"Data", "2026-12-14"},
     {"Valor_Total", ""}, {"Documento_Origem", "FS A/70"}, {"Motivo", "Devolvido"}},
};

// The header comes first, and its ATCUD is the seventh pair, which ticketReadAtOnce_data changes
// by position. The header has no customer or table, so those can only come from the list entry.
const QList<Pairs> ticketRows = {
    {{"Talao", "12"}, {"Tipo_Documento", "FS"}, {"Serie", "A"}, {"Numero_Documento", "77"},
     {"Data", "2026-12-16T08:00:00"}, {"Valor_Total", "5,10"}, {"ATCUD", "ABCD1234-77"}},
    {{"Referencia", "1001"}, {"Descricao", QString::fromUtf8("Café")}, {"Quantidade", "2"}, {"Preco_Venda", "0,80"},
     {"Valor_Linha_Total", "1,60"}, {"Taxa_Imposto", "23"}},
    {{"Referencia", "2040"}, {"Descricao", "Tosta"}, {"Quantidade", "1"}, {"Preco_Venda", "3,50"},
     {"Valor_Linha_Total", "3,50"}, {"Taxa_Imposto", "13"}},
};
// The tax summary the ticket itself carries, and the one of the tax job.
const Pairs ticketTax = {{"Taxa", "23"}, {"Incidencia", "1,30"}, {"Impostos", "0,30"}};
// The two summaries have different bases so that a test can tell which one was used: 1,30 plus
// 0,30 makes the 1,60 line at 23, and 3,10 plus 0,40 the 3,50 line at 13. The tax amount also has
// another field name here.
const Pairs ivaTax = {{"Taxa", "13"}, {"Incidencia", "3,10"}, {"Valor", "0,40"}};

// The full ticket reply is the header, two lines and, last, the ticket's own tax row.
QString ticketReplyText()
{
    return dataSet(ticketRows + QList<Pairs>{ticketTax});
}

// Gives ticket/number/total, as in "12/77/5.10". A missing field leaves its place empty, so a lone
// ticket 3 reads "3//".
QStringList talaos(const QList<PosHistoryDocument> &documents)
{
    QStringList out;
    for (const PosHistoryDocument &document : documents)
        out << document.talao() + u'/' + document.numeroDocumento() + u'/' + document.valorTotal();
    return out;
}

// Gives rate:base, as in "13:3,10", so one joined text can be searched for either value.
QStringList rates(const PosInvoice &invoice)
{
    QStringList out;
    for (const PosInvoiceTaxSummary &tax : invoice.taxSummary())
        out << tax.rate + u':' + tax.taxableBase;
    return out;
}

// A state joined to a back office with working replies. Members are destroyed in reverse order, so
// the state goes before the office and context declared above it.
struct History
{
    TestContext context;
    BackOffice office;
    std::unique_ptr<_PosHistoryScreenState> state;
    QList<PosInvoice> ready;

    History()
    {
        // The version separates the two uses of POS.Get: 0.2 is answered with the list, any other
        // version with the ticket.
        office.answerWith(QStringLiteral("POS.Get"), [](const BackOfficeRequest &request) {
            if (request.version == u"0.2")
                return BackOfficeReply::mobResult(dataSet(historyRows));
            return BackOfficeReply::mobResult(ticketReplyText());
        });
        office.answer(QStringLiteral("Pos.IVA"), BackOfficeReply::mobResult(dataSet({ivaTax})));
        // Building the state sends no request; the list is fetched only when load() is called.
        state = std::make_unique<_PosHistoryScreenState>(sessionAt(office), PosText::current());
        QObject::connect(state.get(), &_PosHistoryScreenState::documentReady,
                         [this](const PosInvoice &invoice) { ready << invoice; });
    }
    void load() { syncAwait(state->_loadHistory()); }
    // The index refers to the full list, whatever the search is, and has to lie within it, so
    // load() comes first.
    void open(int index) { syncAwait(state->_openDocument(state->documents().at(index))); }
    // Gives one "action version query" text per request in sending order, such as "POS.Get 2.0
    // 12". A missing version or query becomes an empty part, and the spaces stay.
    QStringList jobs() const
    {
        QStringList out;
        for (const BackOfficeRequest &request : office.requests())
            out << request.action + u' ' + request.version.value_or(QString()) + u' ' + request.query.value_or(QString());
        return out;
    }
};

} // namespace

// The document history: its list, the search, and the reopening of a document.
class TstHistoryState : public QObject
{
    Q_OBJECT
private slots:
    void aliasLookUp_data()
    {
        QTest::addColumn<Pairs>("row");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("value");
        // The order of the names decides, not that of the row: Numero comes first in the row, yet
        // Numero_Documento wins, and its " 7 " is trimmed to 7.
        QTest::newRow("first name with a value") << Pairs{{"Numero", "5"}, {"Numero_Documento", " 7 "}}
                                                 << QStringList{"Numero_Documento", "Numero"} << "7";
        QTest::newRow("blank skipped") << Pairs{{"Numero_Documento", " "}, {"Numero", "5"}}
                                       << QStringList{"Numero_Documento", "Numero"} << "5";
        QTest::newRow("letters and digits alone, any case")
            << Pairs{{"NUMERO-DOCUMENTO", "77"}} << QStringList{"Numero_Documento"} << "77";
        // Both names match only loosely, so the row's own order decides and the first value, 1, is
        // taken.
        QTest::newRow("loose matches in the row's order")
            << Pairs{{"numero.documento", "1"}, {"NUMERO_DOCUMENTO", "2"}} << QStringList{"Numero_Documento"} << "1";
        QTest::newRow("nothing") << Pairs{{"Outro", "1"}} << QStringList{"Numero_Documento"} << "";
    }
    void aliasLookUp()
    {
        QFETCH(Pairs, row);
        QFETCH(QStringList, names);
        QFETCH(QString, value);
        // The pairs are set in their given order, which the case with two loose matches depends
        // on.
        PosSoapRow soapRow;
        for (const auto &[name, text] : row)
            soapRow.set(name, text);
        QCOMPARE(_PosHistoryScreenState::_first(soapRow, names), value);
    }

    void listRows_data()
    {
        QTest::addColumn<QList<Pairs>>("rows");
        QTest::addColumn<QStringList>("entries"); // ticket/number/total
        // Total and name are not part of the identity: the third row has 2,00 and Rui but still
        // counts as a repeat of the first, whose 1,00 remains.
        QTest::newRow("same ticket, type, series, number and date: the first kept, whatever else differs")
            << QList<Pairs>{{{"Talao", "1"}, {"Tipo_Documento", "FS"}, {"Serie", "A"}, {"Numero_Documento", "9"},
                             {"Data", "2026-12-01"}, {"Valor_Total", "1,00"}, {"Nome", "Ana"}},
                            {{"Talao", "2"}, {"Valor_Total", "3,00"}},
                            {{"Talao", "1"}, {"Tipo_Documento", "FS"}, {"Serie", "A"}, {"Numero_Documento", "9"},
                             {"Data", "2026-12-01"}, {"Valor_Total", "2,00"}, {"Nome", "Rui"}}}
            << QStringList{"1/9/1,00", "2//3,00"};
        QTest::newRow("another date is another entry")
            << QList<Pairs>{{{"Talao", "1"}, {"Data", "2026-12-01"}}, {{"Talao", "1"}, {"Data", "2026-12-02"}}}
            << QStringList{"1//", "1//"};
        // The first row has only a customer and is dropped. The second has just a type, which is
        // enough to keep it, and reads "//" because the type is not part of the text.
        QTest::newRow("no ticket, number, type or total: dropped, even with a customer")
            << QList<Pairs>{{{"Talao", " "}, {"Nome", "Ana Lopes"}, {"Contribuinte", "501964843"}},
                            {{"Tipo_Documento", "FT"}}}
            << QStringList{"//"};
        // Two aliases at once: the number is found under other case and punctuation, and
        // GrossTotal serves as the total.
        QTest::newRow("a number under NUMERO-DOCUMENTO")
            << QList<Pairs>{{{"Talao", "5"}, {"NUMERO-DOCUMENTO", "77"}, {"GrossTotal", "9.99"}}}
            << QStringList{"5/77/9.99"};
        QTest::newRow("server order kept") << QList<Pairs>{{{"Talao", "3"}}, {{"Talao", "1"}}, {{"Talao", "2"}}}
                                           << QStringList{"3//", "1//", "2//"};
    }
    void listRows()
    {
        QFETCH(QList<Pairs>, rows);
        QFETCH(QStringList, entries);
        QCOMPARE(talaos(_PosHistoryScreenState::_parseHistory(dataSet(rows))), entries);
    }

    void ticketLines()
    {
        // Two rows join the ticket: one with only a value, which is no line without a reference or
        // description, and one written entirely with alternative field names.
        const QList<LinhaPos> lines = _PosHistoryScreenState::_parseLines(
            dataSet(ticketRows + QList<Pairs>{{{"Referencia", ""}, {"Descricao", " "}, {"Valor", "1"}},
                                              {{"Referencia", ""}, {"Reference", "X1"}, {"Quantity", "4"}, {"UnitPrice", "2,5"},
                                               {"CreditAmount", "10"}, {"TaxPercentage", "6"}, {"Law", "M07"}}}));
        // Five rows go in and three lines come out: the header and the row with only a value are
        // left out.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).referencia(), QStringLiteral("1001"));
        // This is the unit price, not the line total of 1,60.
        QCOMPARE(lines.at(0).valor(), QStringLiteral("0,80"));
        QCOMPARE(lines.at(0).percentagemImposto(), QStringLiteral("23"));
        // A blank Referencia does not stop the look-up; it goes on to Reference.
        QCOMPARE(lines.at(2).referencia(), QStringLiteral("X1"));
        QCOMPARE(lines.at(2).quantidade(), QStringLiteral("4"));
        // The line total comes from CreditAmount and agrees with 4 times 2,5.
        QCOMPARE(lines.at(2).valorLinhaTotal(), QStringLiteral("10"));
        QCOMPARE(lines.at(2).lei(), QStringLiteral("M07"));
        QCOMPARE(lines.at(2).descricao(), QString());
    }

    // A reopening reads the ticket's lines and its fiscal fields from one reading of the reply: what each reader
    // gives alone, in the reply as the server sends it and in any other shape.
    void ticketReadAtOnce_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("atcud");
        const QString table = ticketReplyText();
        QTest::newRow("as the server sends it")
            << QString::fromUtf8(BackOfficeReply::mobResult(table).body) << "ABCD1234-77";
        QTest::newRow("the table alone") << table << "ABCD1234-77";
        QList<Pairs> carrying = ticketRows;
        // Index 6 is the header's ATCUD. With "0" there, the expected code can only come from the
        // document inside Obs, so pairs added before it in the header would break this case.
        carrying[0][6].second = "0";
        carrying.append(Pairs{{"Talao", "12"}, {"Obs", "<Doc><ATCUD>ZX9-77</ATCUD></Doc>"}});
        QTest::newRow("a field that carries a document")
            << QString::fromUtf8(BackOfficeReply::mobResult(dataSet(carrying)).body) << "ZX9-77";
    }
    void ticketReadAtOnce()
    {
        QFETCH(QString, reply);
        QFETCH(QString, atcud);
        // The combined reading has to equal what the separate parsers return. The fixed values
        // checked as well keep the test from passing when both sides are wrong in the same way.
        const _PosHistoryScreenState::_TicketReading read = _PosHistoryScreenState::_readTicket(reply);
        QCOMPARE(read.lines, _PosHistoryScreenState::_parseLines(reply));
        // The header and, where present, the tax row or the row with Obs do not count as lines.
        QCOMPARE(read.lines.size(), 2);
        QCOMPARE(read.fiscal, PosFiscalParser::parse(reply));
        QCOMPARE(read.fiscal.numeroDocumento(), std::optional<QString>("77"));
        QCOMPARE(read.fiscal.atcud(), std::optional<QString>(atcud));
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("tickets");
        // Spaces alone count as no search, so the whole list stays.
        QTest::newRow("empty shows all") << "  " << QStringList{"12", "13", "14"};
        // Separators are interchangeable in both directions: this finds 2026/12/16, and the next
        // case finds 2026-12-15 by slashes. The same goes for the comma and full stop in totals.
        QTest::newRow("date with dashes finds slashes") << "2026-12-16" << QStringList{"12"};
        QTest::newRow("date with slashes finds dashes") << "2026/12/15" << QStringList{"13"};
        QTest::newRow("decimal comma finds a full stop") << "5,10" << QStringList{"12"};
        QTest::newRow("full stop finds a decimal comma") << "80.00" << QStringList{"13"};
        QTest::newRow("case never matters") << "ANA lopes" << QStringList{"12"};
        QTest::newRow("series and number as shown") << "fr b/8" << QStringList{"13"};
        QTest::newRow("tax id") << "501964" << QStringList{"12"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, tickets);
        History h;
        h.load();
        h.state->setSearch(search);
        QStringList found;
        for (const PosHistoryDocument &document : h.state->_filteredDocuments())
            found << document.talao();
        QCOMPARE(found, tickets);
        // The text is kept as typed, outer spaces included; only the matching ignores them.
        QCOMPARE(h.state->search(), search);
    }

    void loadSendsTheListJobAndStartsWithAnEmptySearch()
    {
        History h;
        // The state counts as loading before its first load has begun.
        QVERIFY(h.state->loading());
        h.load();
        QCOMPARE(h.jobs(), QStringList{"POS.Get 0.2 %"});
        // The server's order is kept, and the blank total of ticket 14 stays empty.
        QCOMPARE(talaos(h.state->documents()), (QStringList{"12/77/5.10", "13/8/80,00", "14/3/"}));
        QVERIFY(!h.state->loading());
        h.state->setSearch("ana");
        // The spy starts after the search is set, so it counts only the signal of the second load,
        // which has to come exactly once.
        QSignalSpy cleared(h.state.get(), &_PosHistoryScreenState::searchCleared);
        h.load();
        QCOMPARE(h.state->search(), QString());
        QCOMPARE(cleared.size(), 1);
    }

    void listFailures_data()
    {
        QTest::addColumn<BackOfficeReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no reply") << BackOfficeReply::text("").withStatus(500) << "Sem resposta em GetPOS 0.2";
        // A reply of spaces alone is treated like no reply at all.
        QTest::newRow("blank") << BackOfficeReply::text(" ") << "Sem resposta em GetPOS 0.2";
        // The message is a general one; the fault's own text, "boom", does not appear in it.
        QTest::newRow("fault") << BackOfficeReply::fault("boom") << "O servidor devolveu um erro SOAP.";
    }
    void listFailures()
    {
        QFETCH(BackOfficeReply, reply);
        QFETCH(QString, message);
        History h;
        h.load();
        // Registered after a good load, so the failure meets a filled list and the test can show
        // that the list survives it.
        h.office.answerOnce(QStringLiteral("POS.Get"), reply);
        h.load();
        QCOMPARE(h.state->error(), std::optional<QString>(h.state->texts().message(message)));
        QVERIFY(!h.state->loading());
        QCOMPARE(h.state->documents().size(), 3); // the last list stays
        // The one-off reply is used up, so this load succeeds and has to clear the old error.
        h.load();
        QVERIFY(!h.state->error());
    }

    void reopenReadsTicketThenTaxesAndBuildsTheDocument()
    {
        History h;
        h.load();
        // Forgets the list request, so the jobs compared below belong to the reopening alone.
        h.office.clearRequests();
        h.open(0);
        // The order matters as well as the content: ticket first, then taxes, both asked for by
        // ticket number 12.
        QCOMPARE(h.jobs(), (QStringList{"POS.Get 2.0 12", "Pos.IVA 1.0 12"}));
        QCOMPARE(h.ready.size(), 1);
        const PosInvoice &invoice = h.ready.first();
        QVERIFY(!h.state->opening());
        QCOMPARE(invoice.items().size(), 2);
        QCOMPARE(invoice.items().at(0).description, QString::fromUtf8("Café"));
        // Name, tax id and table are absent from the ticket reply, so these checks show that the
        // list entry fills them in.
        QCOMPARE(invoice.customer().name, QStringLiteral("Ana Lopes"));
        QCOMPARE(invoice.customer().vat, QStringLiteral("501964843"));
        QCOMPARE(invoice.internalId(), std::optional<QString>("12"));
        QCOMPARE(invoice.tableNumber(), QStringLiteral("4"));
        QVERIFY2(rates(invoice).join(u' ').contains("13"), qPrintable(rates(invoice).join(u' ')));
        // The tax job's rows replace the ticket's summary: its base of 1,30 must not appear beside
        // 3,10.
        QVERIFY2(!rates(invoice).join(u' ').contains("1,30"), qPrintable(rates(invoice).join(u' ')));
        QVERIFY(h.context.presenter.snacks().isEmpty());
    }

    void creditNoteCarriesItsOriginAndReason()
    {
        History h;
        h.load();
        h.open(2);
        QCOMPARE(h.ready.size(), 1);
        QCOMPARE(h.ready.first().sourceDocument(), QStringLiteral("FS A/70"));
        QCOMPARE(h.ready.first().reason(), QStringLiteral("Devolvido"));
    }

    // An entry's own unique id is not the origin of a credit note: without an origin field there is none.
    void creditNoteWithoutOriginHasNone()
    {
        // The reason has no member of its own in this entry, so it has to be read from the raw
        // row, as an origin would be.
        PosSoapRow raw;
        raw.set(QStringLiteral("uNike"), QStringLiteral("NC A/4"));
        raw.set(QStringLiteral("Motivo"), QStringLiteral("Devolvido"));
        const PosHistoryDocument entry({.talao = "15", .tipoDocumento = "NC", .serie = "A", .numeroDocumento = "4",
                                        .raw = raw});
        const PosInvoice invoice = _PosHistoryScreenState::_buildInvoice(entry, GlobalData({}),
                                                                         PosFiscalData(PosFiscalData::Fields{}), {}, {});
        QCOMPARE(invoice.sourceDocument(), QString());
        QCOMPARE(invoice.reason(), QStringLiteral("Devolvido"));
    }

    // Without tax rows in the tax job's reply the ticket's own summary serves, so the reprint keeps its table.
    void taxSummaryFallsBackToTheTicket_data()
    {
        QTest::addColumn<std::optional<QString>>("iva");
        QTest::addColumn<QString>("rate");
        QTest::newRow("tax rows") << std::optional<QString>(dataSet({ivaTax})) << "3,10";
        QTest::newRow("missing") << std::optional<QString>() << "1,30";
        QTest::newRow("blank") << std::optional<QString>("  ") << "1,30";
        QTest::newRow("fault") << std::optional<QString>(QString::fromLatin1(BackOfficeReply::fault("x").body)) << "1,30";
        // A well-formed reply without tax fields counts as having no summary, the same as the
        // cut-off one below.
        QTest::newRow("no tax rows") << std::optional<QString>(dataSet({{{"Estado", "ok"}}})) << "1,30";
        QTest::newRow("unreadable") << std::optional<QString>("<Resumo") << "1,30";
    }
    void taxSummaryFallsBackToTheTicket()
    {
        QFETCH(std::optional<QString>, iva);
        QFETCH(QString, rate);
        const QList<PosIvaSummary> rows = _PosHistoryScreenState::_taxSummary(ticketReplyText(), iva);
        // Falling back never leaves the list empty here, since the ticket reply carries a tax row
        // in every case.
        QVERIFY(!rows.isEmpty());
        QStringList bases;
        for (const PosIvaSummary &row : rows)
            bases << row.incidencia();
        QVERIFY2(bases.contains(rate), qPrintable(bases.join(u' ')));
    }

    void reopenWithAFaultyTaxReplyKeepsTheTicketsTaxes()
    {
        History h;
        // Replaces the standing reply, so every tax request fails. The reopening still succeeds,
        // because only the ticket itself is essential.
        h.office.answer(QStringLiteral("Pos.IVA"), BackOfficeReply::fault("no summary"));
        h.load();
        h.open(0);
        QCOMPARE(h.ready.size(), 1);
        QVERIFY2(rates(h.ready.first()).join(u' ').contains("1,30"), qPrintable(rates(h.ready.first()).join(u' ')));
    }

    void reopenFailures_data()
    {
        QTest::addColumn<BackOfficeReply>("ticket");
        QTest::addColumn<QString>("error");
        QTest::newRow("no ticket reply") << BackOfficeReply::text("").withStatus(500) << "Sem resposta ao buscar o talao 12";
        QTest::newRow("fault") << BackOfficeReply::fault("boom") << "O servidor devolveu um erro SOAP.";
    }
    void reopenFailures()
    {
        QFETCH(BackOfficeReply, ticket);
        QFETCH(QString, error);
        History h;
        h.load();
        h.office.answerOnce(QStringLiteral("POS.Get"), ticket);
        // Clearing after the load lets the check on jobs show that a failed ticket ends the
        // reopening before the tax job is sent.
        h.office.clearRequests();
        h.open(0);
        QVERIFY(h.ready.isEmpty());
        QVERIFY(!h.state->opening());
        const PosText &texts = h.state->texts();
        // The error goes through message() first and is then placed in the snack's text, so both
        // steps are compared as the state performs them.
        QCOMPARE(h.context.presenter.snacks(),
                 QStringList{texts.ui("historyOpenFailed", {{"error", texts.message(error)}})});
        QCOMPARE(h.jobs(), QStringList{"POS.Get 2.0 12"});
        QCOMPARE(h.state->documents().size(), 3);
    }

    void entryWithoutTicketSendsNothing()
    {
        History h;
        // The number 9 is enough to keep the entry in the list, but without a ticket there is
        // nothing to ask the server for.
        h.office.answer(QStringLiteral("POS.Get"),
                        BackOfficeReply::mobResult(dataSet({{{"Talao", ""}, {"Numero_Documento", "9"}}})));
        h.load();
        QCOMPARE(h.state->documents().size(), 1);
        h.office.clearRequests();
        h.open(0);
        // The missing ticket is noticed before sending, and the operator gets a snack instead of a
        // request that cannot succeed.
        QVERIFY(h.office.requests().isEmpty());
        QCOMPARE(h.context.presenter.snacks(), QStringList{h.state->texts().ui("historyTicketMissing")});
        QVERIFY(!h.state->opening());
    }
};

QTEST_MAIN(TstHistoryState)
#include "tst_history_state.moc"
