/*
 * Checks the rules that turn loosely typed record fields into a document id, a history title and a
 * customer line. The id tests cover the static functions that normalise one text and choose
 * between two. The history tests build an entry from plain fields and compare its display text.
 * The cases share no state, and each table lists inputs beside the one result expected, with an
 * empty optional meaning that there is no usable id.
 */
#include "pos_document_reference.h"
#include "pos_history_document.h"

#include <QTest>

using OptText = std::optional<QString>;

class TstDocumentRecords : public QObject
{
    Q_OBJECT
private slots:
    void normalizeInternalId_data()
    {
        QTest::addColumn<OptText>("text");
        QTest::addColumn<OptText>("id");
        QTest::newRow("leading zeros and blanks") << OptText(" 000123 ") << OptText("123");
        QTest::newRow("plain") << OptText("77") << OptText("77");
        // Thirty digits do not fit in a 64-bit integer, so the id has to be handled as text; a
        // numeric conversion would lose it.
        QTest::newRow("thirty digits kept whole")
            << OptText("123456789012345678901234567890") << OptText("123456789012345678901234567890");
        QTest::newRow("zeros before thirty digits")
            << OptText("000123456789012345678901234567890") << OptText("123456789012345678901234567890");
        // Stripping the leading zeros leaves nothing here, and zero counts as no id rather than as
        // "0".
        QTest::newRow("zero") << OptText("0") << OptText();
        QTest::newRow("only zeros") << OptText("0000") << OptText();
        QTest::newRow("empty") << OptText("") << OptText();
        QTest::newRow("absent") << OptText() << OptText();
        QTest::newRow("letters") << OptText("12a") << OptText();
        QTest::newRow("negative") << OptText("-5") << OptText();
        // QString's own number conversions accept a plus sign, so the check must look at the
        // characters themselves.
        QTest::newRow("plus sign") << OptText("+5") << OptText();
        QTest::newRow("decimal") << OptText("1.0") << OptText();
        QTest::newRow("inner blank") << OptText("1 2") << OptText();
        // These are digits to Unicode, and QChar::isDigit accepts them, but an id may hold just 0
        // to 9.
        QTest::newRow("non-ASCII digits") << OptText(QString::fromUtf8("١٢")) << OptText();
    }
    void normalizeInternalId()
    {
        QFETCH(OptText, text);
        QFETCH(OptText, id);
        QCOMPARE(PosDocumentReference::normalizeInternalId(text), id);
    }

    void resolveInternalId_data()
    {
        QTest::addColumn<OptText>("fallback");
        QTest::addColumn<OptText>("preferred");
        QTest::addColumn<OptText>("id");
        // The fallback is the first argument and the preferred id the second; swapping them would
        // still compile, as both have the same type.
        QTest::newRow("invalid preferred gives the fallback") << OptText("77") << OptText("abc") << OptText("77");
        QTest::newRow("valid preferred wins") << OptText("77") << OptText("0012") << OptText("12");
        // The fallback is normalised too: "0077" comes back as "77".
        QTest::newRow("absent preferred") << OptText("0077") << OptText() << OptText("77");
        QTest::newRow("neither") << OptText("0") << OptText("") << OptText();
    }
    void resolveInternalId()
    {
        QFETCH(OptText, fallback);
        QFETCH(OptText, preferred);
        QFETCH(OptText, id);
        QCOMPARE(PosDocumentReference::resolveInternalId(fallback, preferred), id);
    }

    void historyTitle_data()
    {
        // The list holds type, series, number and ticket in that order, and the test function
        // picks them by index 0 to 3.
        QTest::addColumn<QStringList>("typeSeriesNumberTicket");
        QTest::addColumn<PosSoapRow>("raw");
        QTest::addColumn<QString>("title");
        // With type, series and number all present the ticket 9 is ignored.
        QTest::newRow("type, series and number") << QStringList{"FT", "A", "15", "9"} << PosSoapRow{}
                                                 << "FT A/15";
        QTest::newRow("a full number wins over the unique id")
            << QStringList{" FT ", " A ", " 15 ", ""} << PosSoapRow{{"uNike", "U-1"}} << "FT A/15";
        // Without type and series the number 15 says too little, so the trimmed uNike value from
        // the raw row is shown instead.
        QTest::newRow("number only, with a unique id")
            << QStringList{"", "", "15", ""} << PosSoapRow{{"Other", "x"}, {"uNike", " FT A/15-ab "}}
            << "FT A/15-ab";
        // Case and separators in the column name do not matter, so both names match. The first
        // value is blank, so the search goes on and finds "U-9". A type without a series is not a
        // full number either.
        QTest::newRow("unique id found by a loose name, blank ones passed over")
            << QStringList{"FT", "", "15", ""} << PosSoapRow{{"unique_id", " "}, {"UNIQUE-ID", "U-9"}} << "U-9";
        QTest::newRow("number only, no unique id") << QStringList{"", "", "15", ""} << PosSoapRow{} << "15";
        QTest::newRow("series only") << QStringList{"FT", "A", "", ""} << PosSoapRow{} << "FT A";
        // The ticket joins the title when neither series nor number is there to tell the document
        // apart.
        QTest::newRow("type alone with a ticket") << QStringList{"FT", "", "", "9"} << PosSoapRow{}
                                                  << "FT Talao 9";
        QTest::newRow("type alone") << QStringList{"FT", "", "", ""} << PosSoapRow{} << "FT";
        QTest::newRow("ticket only") << QStringList{"", "", "", " 9 "} << PosSoapRow{} << "Talao 9";
        QTest::newRow("nothing at all") << QStringList{"", "", "", ""} << PosSoapRow{} << "Documento";
        // The document id in the raw row beats the ticket: "981" is shown, not "Talao 3".
        QTest::newRow("nothing but a document id")
            << QStringList{"", "", "", "3"} << PosSoapRow{{"Documento", "981"}} << "981";
    }
    void historyTitle()
    {
        QFETCH(QStringList, typeSeriesNumberTicket);
        QFETCH(PosSoapRow, raw);
        QFETCH(QString, title);
        // Designated initializers must follow the order in which the members are declared, which
        // is why the ticket comes before the type here.
        const PosHistoryDocument entry({.talao = typeSeriesNumberTicket[3],
                                        .tipoDocumento = typeSeriesNumberTicket[0],
                                        .serie = typeSeriesNumberTicket[1],
                                        .numeroDocumento = typeSeriesNumberTicket[2],
                                        .raw = raw});
        QCOMPARE(entry.displayNumber(), title);
    }

    void historyCustomer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("line");
        QTest::newRow("a name") << " Maria Silva " << "123456789" << "Maria Silva";
        // The text "null" is no name, and 999999990 stands for the final consumer, so neither is
        // shown as it is.
        QTest::newRow("placeholder name with the final consumer's id") << "null" << "999999990" << "Consumidor final";
        QTest::newRow("empty name with a real id") << "" << " 123456789 " << "123456789";
        // A placeholder name gives way to a real tax id, which is the better clue to who the
        // customer was.
        QTest::newRow("placeholder name with a real id") << "Cliente 0" << "123456789" << "123456789";
        // Case and the closing full stop are ignored, and the line is always written in the one
        // standard spelling.
        QTest::newRow("final consumer spelled") << "CONSUMIDOR FINAL." << "" << "Consumidor final";
        QTest::newRow("nothing") << "" << "" << "Consumidor final";
        QTest::newRow("id none") << "" << "NONE" << "Consumidor final";
        QTest::newRow("id zero") << "0" << "0" << "Consumidor final";
    }
    void historyCustomer()
    {
        QFETCH(QString, name);
        QFETCH(QString, vat);
        QFETCH(QString, line);
        QCOMPARE(PosHistoryDocument({.customerName = name, .customerVat = vat}).displayCustomer(), line);
    }
};

QTEST_GUILESS_MAIN(TstDocumentRecords)
#include "tst_document_records.moc"
