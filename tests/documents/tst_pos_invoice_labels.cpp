/*
 * Checks the captions, language codes and second titles that a Portuguese invoice takes on when a
 * second document language is chosen. Most tests come in pairs: a function ending in _data fills a
 * table, and Qt runs the function of the same name once per row, reading the columns with QFETCH.
 * Code lookups go through static functions, while captions need a PosInvoiceLabels built for one
 * language. Each row stands alone and no state passes between tests, so rows can be added or moved
 * freely.
 */
#include "pos_invoice_labels.h"

#include <QTest>

using OptText = std::optional<QString>;
using L = PosDocumentLanguage;

// Test tables carry their cells through Qt's metatype system, so the enum is declared to it here,
// at global scope and ahead of the first addColumn that names it.
Q_DECLARE_METATYPE(PosDocumentLanguage)

class TstPosInvoiceLabels : public QObject
{
    Q_OBJECT
private slots:
    // Three codes are tested side by side because they differ for one language: the locale key
    // names the language and region, while the document code and the email code are chosen
    // separately. No language means an absent key and email code, but an empty document code.
    void languages_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<OptText>("localeKey");
        QTest::addColumn<QString>("documentCode");
        QTest::addColumn<OptText>("emailCode");
        QTest::newRow("none") << L::none << OptText() << "" << OptText();
        QTest::newRow("ptPt") << L::ptPt << OptText("pt_PT") << "PT" << OptText("PT");
        QTest::newRow("ptBr") << L::ptBr << OptText("pt_BR") << "BR" << OptText("BR");
        // Galician and Basque keep their own document codes, GL and EU, yet both share ES for
        // email. One code can't be derived from the other.
        QTest::newRow("glEs") << L::glEs << OptText("gl_ES") << "GL" << OptText("ES");
        QTest::newRow("euEs") << L::euEs << OptText("eu_ES") << "EU" << OptText("ES");
        QTest::newRow("enUs") << L::enUs << OptText("en_US") << "GB" << OptText("GB");
        QTest::newRow("frBe") << L::frBe << OptText("fr_BE") << "FR" << OptText("FR");
        QTest::newRow("itCh") << L::itCh << OptText("it_CH") << "IT" << OptText("IT");
        QTest::newRow("deAt") << L::deAt << OptText("de_AT") << "DE" << OptText("DE");
        // Irish and Belgian Dutch fall back to GB for email, although their document codes are GA
        // and NL.
        QTest::newRow("gaIe") << L::gaIe << OptText("ga_IE") << "GA" << OptText("GB");
        QTest::newRow("nlBe") << L::nlBe << OptText("nl_BE") << "NL" << OptText("GB");
    }
    void languages()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(OptText, localeKey);
        QFETCH(QString, documentCode);
        QFETCH(OptText, emailCode);
        QCOMPARE(PosDocumentLanguages::localeKey(language), localeKey);
        QCOMPARE(PosDocumentLanguages::documentCode(language), documentCode);
        QCOMPARE(PosDocumentLanguages::emailLanguageCode(language), emailCode);
    }

    void menuOrder()
    {
        // Position matters in this list: "none" comes first, Spanish has index 3 and Austrian
        // German closes it at index 19. A new language changes the size and may move these
        // anchors.
        const QList<L> &all = PosDocumentLanguages::all();
        QCOMPARE(all.size(), 20);
        QCOMPARE(all.first(), L::none);
        QCOMPARE(all.at(3), L::esEs);
        QCOMPARE(all.last(), L::deAt);
    }

    void resolveEmailLanguageCode()
    {
        // The second argument counts when the language has no email code of its own, and it is
        // trimmed: " ES " gives "ES". With Swiss German the language wins, so "ES" is ignored and
        // "DE" comes back.
        QCOMPARE(PosDocumentLanguages::resolveEmailLanguageCode(L::none, " ES "), "ES");
        QCOMPARE(PosDocumentLanguages::resolveEmailLanguageCode(L::deCh, "ES"), "DE");
    }

    void withoutSecondLanguage()
    {
        const PosInvoiceLabels labels(L::none);
        // Without a second language a caption is absent, which differs from an empty string:
        // OptText() compares unequal to an optional holding "".
        for (const char *key : {"invoiceDate", "invoiceTotalEur", "invoiceLaw"})
            QCOMPARE(labels.invoice(QString::fromLatin1(key)), OptText());
        QCOMPARE(labels.date(), "Data");
        QCOMPARE(labels.itemsSection(), QString::fromUtf8("ARTIGOS / SERVIÇOS"));
        QCOMPARE(labels.taxable(), QString::fromUtf8("Incidência"));
        QCOMPARE(labels.total(), "TOTAL EUR");
        QCOMPARE(labels.thermalTotal(), "TOTAL");
        QCOMPARE(labels.paymentStatusValue("Pagamento parcial"), "Pagamento parcial");
        // Without a language even a known title yields an empty second title. With a language, an
        // unknown title is returned as it was given, as the last row of secondTitle_data shows.
        QVERIFY(!labels.hasSecondDocumentTitle());
        QCOMPARE(labels.documentTitle("FATURA SIMPLIFICADA"), "");
    }

    // Regional variants borrow the captions of a main locale, so each row picks a variant and a
    // caption known from that locale. Belgian French, for example, reads "TOTAL TTC" from fr_FR.
    void captionFallbacks_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<OptText>("caption");
        QTest::newRow("frBe reads fr_FR") << L::frBe << "invoiceTotalEur" << OptText("TOTAL TTC");
        QTest::newRow("frCh reads fr_FR") << L::frCh << "invoiceChange" << OptText("Monnaie rendue");
        QTest::newRow("enUs reads en_GB") << L::enUs << "invoiceCustomer" << OptText("CUSTOMER");
        QTest::newRow("deAt reads de_DE") << L::deAt << "invoiceVat" << OptText("MwSt.");
        QTest::newRow("itCh reads it_IT") << L::itCh << "invoiceRate" << OptText("Aliquota");
        QTest::newRow("nlBe reads nl_NL") << L::nlBe << "invoicePaidAmount" << OptText("Betaald");
        QTest::newRow("ptBr shares pt_PT") << L::ptBr << "invoicePrice" << OptText(QString::fromUtf8("Preço"));
        QTest::newRow("gaIe") << L::gaIe << "invoiceDate" << OptText(QString::fromUtf8("Dáta"));
        // A key that no table holds gives an absent value, even for a language that has captions.
        QTest::newRow("unknown key") << L::esEs << "invoiceNothing" << OptText();
    }
    void captionFallbacks()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, key);
        QFETCH(OptText, caption);
        QCOMPARE(PosInvoiceLabels(language).invoice(key), caption);
    }

    // Captions are computed while the table is being built, because each row calls a different
    // method. The test function then merely compares two strings, and a failing row is identified
    // by its name.
    void bilingualCaptions_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("paymentSection esEs") << PosInvoiceLabels(L::esEs).paymentSection() << "PAGAMENTO / PAGO";
        QTest::newRow("customerSection esEs: the same word once")
            << PosInvoiceLabels(L::esEs).customerSection() << "CLIENTE";
        QTest::newRow("vat glEs") << PosInvoiceLabels(L::glEs).vat() << "IVA / IVE";
        QTest::newRow("date esEs") << PosInvoiceLabels(L::esEs).date() << "Data / Fecha";
        QTest::newRow("paidAmount esEs") << PosInvoiceLabels(L::esEs).paidAmount() << "Valor pago / Importe pagado";
        QTest::newRow("taxable deDe") << PosInvoiceLabels(L::deDe).taxable()
                                      << QString::fromUtf8("Incidência / Bemessungsgrundlage");
        // Words are compared ignoring case, and the Portuguese spelling is the one kept.
        QTest::newRow("subtotal: the same word in another case once")
            << PosInvoiceLabels(L::enGb).subtotal() << "Subtotal";
        QTest::newRow("Portuguese second language adds nothing") << PosInvoiceLabels(L::ptPt).change() << "Troco";
    }
    void bilingualCaptions()
    {
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        QCOMPARE(caption, expected);
    }

    void dual()
    {
        // The second text is trimmed before it is joined or compared: "  Fecha " becomes "Data /
        // Fecha", and " DATA " equals "Data" and is dropped. A blank text and an absent one both
        // leave the first text alone.
        QCOMPARE(PosInvoiceLabels::dual("Data", OptText("  Fecha ")), "Data / Fecha");
        QCOMPARE(PosInvoiceLabels::dual("Data", OptText(" DATA ")), "Data");
        QCOMPARE(PosInvoiceLabels::dual("Data", OptText("  ")), "Data");
        QCOMPARE(PosInvoiceLabels::dual("Data", OptText()), "Data");
    }

    // The thermal total drops the currency from both halves, so German gives "TOTAL / GESAMT".
    // Spanish then repeats the Portuguese word and shows it once, while the French "TTC" is part
    // of the caption and stays.
    void thermalTotal_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Portuguese") << L::ptPt << "TOTAL";
        QTest::newRow("Spanish") << L::esEs << "TOTAL";
        QTest::newRow("Italian") << L::itIt << "TOTAL / TOTALE";
        QTest::newRow("German") << L::deDe << "TOTAL / GESAMT";
        QTest::newRow("French keeps its caption") << L::frFr << "TOTAL / TOTAL TTC";
        QTest::newRow("Basque") << L::euEs << "TOTAL / GUZTIRA";
        QTest::newRow("Irish") << L::gaIe << QString::fromUtf8("TOTAL / IOMLÁN");
    }
    void thermalTotal()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, caption);
        QCOMPARE(PosInvoiceLabels(language).thermalTotal(), caption);
    }

    void paymentStatus_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("partial in German")
            << L::deDe << "Pagamento parcial" << "Pagamento parcial / Teilweise bezahlt";
        // Lookup ignores case and outer blanks, but the status is printed as it came. Its trailing
        // blank plus the separator " / " explains the two blanks before the slash.
        QTest::newRow("paid in French, status in other case")
            << L::frBe << " totalmente PAGO " << QString::fromUtf8(" totalmente PAGO  / Entièrement payé");
        QTest::newRow("Portuguese gives the status alone") << L::ptBr << "Totalmente pago" << "Totalmente pago";
        QTest::newRow("Galician") << L::glEs << "Pagamento parcial" << "Pagamento parcial";
        QTest::newRow("Basque") << L::euEs << "Totalmente pago" << "Totalmente pago / Guztiz ordainduta";
        // A status with no translation passes through unchanged, with no separator added.
        QTest::newRow("a status outside the table") << L::deDe << "Pendente" << "Pendente";
    }
    void paymentStatus()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QCOMPARE(PosInvoiceLabels(language).paymentStatusValue(status), shown);
    }

    void secondTitle_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("second");
        QTest::newRow("Spanish") << L::esEs << "FATURA SIMPLIFICADA" << "Venta";
        QTest::newRow("Portuguese") << L::ptPt << "FATURA SIMPLIFICADA" << "Fatura Simplificada";
        // Titles are matched after trimming and ignoring case, so a lower-case title with outer
        // blanks finds the same entry as "FATURA SIMPLIFICADA".
        QTest::newRow("Catalan") << L::caEs << " fatura simplificada " << "Factura simplificada";
        QTest::newRow("English (US)") << L::enUs << "FATURA SIMPLIFICADA" << "Simplified Invoice - Coupon";
        // Irish has captions of its own, such as "Dáta", but its second titles are the English
        // ones.
        QTest::newRow("Irish") << L::gaIe << "FATURA SIMPLIFICADA" << "Simplified Invoice - Coupon";
        QTest::newRow("Dutch (Belgium)") << L::nlBe << "FATURA SIMPLIFICADA" << "Coupon";
        QTest::newRow("Italian (Switzerland)") << L::itCh << "FATURA SIMPLIFICADA"
                                               << "Fattura d'acconto Semplificata";
        QTest::newRow("invoice-receipt in Spanish") << L::esEs << "FACTURA RECIBO" << "Factura recibo";
        QTest::newRow("invoice-receipt in German") << L::deDe << "FACTURA RECIBO" << "Rechnung mit Quittung";
        // Portuguese gives this title back in capitals, unlike "FATURA SIMPLIFICADA", which it
        // turns into "Fatura Simplificada".
        QTest::newRow("invoice-receipt in Portuguese") << L::ptBr << "FACTURA RECIBO" << "FACTURA RECIBO";
        QTest::newRow("invoice in Dutch") << L::nlNl << "FATURA" << "Factuur";
        QTest::newRow("credit note in French") << L::frBe << "DEVOLUCAO BALCAO" << "Avoir";
        QTest::newRow("delivery note in Irish") << L::gaIe << "TALAO DE ENTREGA" << "Delivery note";
        QTest::newRow("table preview in Italian") << L::itIt << "VISUALIZACAO DE MESA" << "Preconto";
        QTest::newRow("transport guide in English") << L::enGb << " guia de transporte " << "Transport document";
        QTest::newRow("entry guide in Galician") << L::glEs << "GUIA DE ENTRADA" << QString::fromUtf8("Guía de entrada");
        QTest::newRow("a title of no known type stays") << L::esEs << "ORCAMENTO" << "ORCAMENTO";
    }
    void secondTitle()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, title);
        QFETCH(QString, second);
        const PosInvoiceLabels labels(language);
        // Having a second title depends on the language, so this holds even for rows whose second
        // title equals the first.
        QVERIFY(labels.hasSecondDocumentTitle());
        QCOMPARE(labels.documentTitle(title), second);
    }
};

// The labels are plain strings, so the program runs without a display. The moc include has to
// follow the class, since a Q_OBJECT class defined in a .cpp gets its meta-object code that way.
QTEST_GUILESS_MAIN(TstPosInvoiceLabels)
#include "tst_pos_invoice_labels.moc"
