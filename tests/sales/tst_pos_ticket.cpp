#include "money_printing.h"
#include "pos_soap_rows.h"
#include "pos_ticket.h"

#include <QTest>

namespace {

using Row = QMap<QString, QString>;

// The row with a value under the name, beside the fields every test line has.
Row openRow(const QString &name, const QString &value)
{
    Row row{{"Referencia", "A1"}};
    row.insert(name, value);
    return row;
}

PosSoapRow documentRow(const QString &name, const QString &value)
{
    PosSoapRow row{{"Referencia", "A1"}};
    row.set(name, value);
    return row;
}

// The field of a line by its name in the record.
QString field(const LinhaPos &line, const QString &name)
{
    const LinhaPos::Fields &f = line.fields();
    const QMap<QString, QString> fields{{"numeroLinha", f.numeroLinha},
                                        {"numeroLinhaDocumento", f.numeroLinhaDocumento},
                                        {"referencia", f.referencia},
                                        {"descricao", f.descricao},
                                        {"quantidade", f.quantidade},
                                        {"valor", f.valor},
                                        {"valorLinhaTotal", f.valorLinhaTotal},
                                        {"percentagemImposto", f.percentagemImposto},
                                        {"flavours", f.flavours},
                                        {"lei", f.lei}};
    return fields.value(name);
}

} // namespace

Q_DECLARE_METATYPE(LinhaPosReading)

class TstPosTicket : public QObject
{
    Q_OBJECT
private slots:
    // Every name the server gives a field reaches the same field of the line, whichever reading.
    void alternativeNames_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("field");
        const QList<QPair<QString, QStringList>> names{
            {"numeroLinha", {"Numero_Linha", "Numero_Linha_Talao", "Linha", "LineNumber"}},
            {"numeroLinhaDocumento",
             {"Numero_Linha_Documento", "NumeroLinhaDocumento", "LineDocumentNumber", "DocumentLineNumber"}},
            {"descricao", {"Descricao", "Description"}},
            {"quantidade", {"Quantidade", "Quantity"}},
            {"valor", {"Valor", "Preco_Venda", "UnitPrice"}},
            {"valorLinhaTotal", {"Valor_Linha_Total", "Valor_Total", "Total", "CreditAmount"}},
            {"percentagemImposto", {"Iva", "Taxa_Imposto", "IVA", "TaxPercentage"}},
            {"flavours", {"Flavours", "Flavour", "Flavor"}},
        };
        for (const auto &[name, elements] : names)
            for (const QString &element : elements)
                QTest::newRow(qPrintable(name + u' ' + element)) << element << name;
    }
    void alternativeNames()
    {
        QFETCH(QString, element);
        QFETCH(QString, field);
        const auto open = LinhaPos::fromRow(openRow(element, "7"), LinhaPosReading::openTicket);
        QVERIFY(open);
        QCOMPARE(::field(*open, field), QStringLiteral("7"));
        const auto document = LinhaPos::fromRow(documentRow(element, "7"), LinhaPosReading::document);
        QVERIFY(document);
        QCOMPARE(::field(*document, field), QStringLiteral("7"));
    }

    // The first name a row holds wins over the later ones.
    void earlierNameWins()
    {
        const Row open{{"Referencia", "A1"}, {"Total", "9"}, {"Valor_Linha_Total", "3"}};
        QCOMPARE(LinhaPos::fromRow(open, LinhaPosReading::openTicket)->valorLinhaTotal(), QStringLiteral("3"));
        const PosSoapRow document{{"Reference", "B"}, {"Referencia", "A1"}};
        QCOMPARE(LinhaPos::fromRow(document, LinhaPosReading::document)->referencia(), QStringLiteral("A1"));
    }

    // The open ticket takes the first name the row holds even when blank; the document passes over blank texts
    // and matches names by their letters and digits.
    void lookUpRules_data()
    {
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("expected");
        QTest::newRow("open ticket: a blank first name is the value") << int(LinhaPosReading::openTicket) << "";
        QTest::newRow("document: a blank name gives way") << int(LinhaPosReading::document) << "4";
    }
    void lookUpRules()
    {
        QFETCH(int, reading);
        QFETCH(QString, expected);
        const auto how = LinhaPosReading(reading);
        const Row open{{"Referencia", "A1"}, {"Numero_Linha", ""}, {"Linha", "4"}};
        const PosSoapRow document{{"Referencia", "A1"}, {"Numero_Linha", " "}, {"LineNumber", "4"}};
        const auto line = how == LinhaPosReading::openTicket ? LinhaPos::fromRow(open, how)
                                                             : LinhaPos::fromRow(document, how);
        QVERIFY(line);
        QCOMPARE(line->numeroLinha(), expected);
    }
    void documentMatchesLooseNames()
    {
        const PosSoapRow row{{"REFERENCIA", " A1 "}, {"numero-linha-documento", "12"}, {"LEI", "M07"}};
        const auto line = LinhaPos::fromRow(row, LinhaPosReading::document);
        QVERIFY(line);
        QCOMPARE(line->referencia(), QStringLiteral("A1"));
        QCOMPARE(line->numeroLinhaDocumento(), QStringLiteral("12"));
        QCOMPARE(line->lei(), QStringLiteral("M07"));
        // The open ticket compares names as written and reads no legal text.
        const Row open{{"REFERENCIA", "A1"}, {"Descricao", "Agua"}, {"Lei", "M07"}};
        const auto openLine = LinhaPos::fromRow(open, LinhaPosReading::openTicket);
        QVERIFY(openLine);
        QCOMPARE(openLine->referencia(), QString());
        QCOMPARE(openLine->lei(), QString());
    }

    // What an absent field gives, and which rows are no line.
    void absentFields()
    {
        const auto open = LinhaPos::fromRow(Row{{"Referencia", "A1"}}, LinhaPosReading::openTicket);
        QVERIFY(open);
        QCOMPARE(open->descricao(), QStringLiteral("A1"));
        QCOMPARE(open->quantidade(), QStringLiteral("0"));
        QCOMPARE(open->valor(), QStringLiteral("0"));
        QCOMPARE(open->valorLinhaTotal(), QStringLiteral("0"));
        QCOMPARE(open->numeroLinha(), QString());
        // A description given blank stays blank.
        QCOMPARE(LinhaPos::fromRow(Row{{"Referencia", "A1"}, {"Descricao", ""}}, LinhaPosReading::openTicket)->descricao(),
                 QString());
        const auto document = LinhaPos::fromRow(PosSoapRow{{"Referencia", "A1"}}, LinhaPosReading::document);
        QVERIFY(document);
        QCOMPARE(document->descricao(), QString());
        QCOMPARE(document->quantidade(), QString());
        QCOMPARE(document->valorLinhaTotal(), QString());
    }
    void rowsThatAreNoLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("openLine");
        QTest::addColumn<bool>("documentLine");
        QTest::newRow("flavours alone") << "Flavours" << true << false;
        QTest::newRow("quantity alone") << "Quantidade" << false << true;
        QTest::newRow("description alone") << "Descricao" << true << true;
        QTest::newRow("a total alone") << "Valor_Linha_Total" << false << false;
    }
    void rowsThatAreNoLine()
    {
        QFETCH(QString, name);
        QFETCH(bool, openLine);
        QFETCH(bool, documentLine);
        QCOMPARE(LinhaPos::fromRow(Row{{"Talao", "9"}, {name, "2"}}, LinhaPosReading::openTicket).has_value(), openLine);
        QCOMPARE(LinhaPos::fromRow(PosSoapRow{{"Talao", "9"}, {name, "2"}}, LinhaPosReading::document).has_value(),
                 documentLine);
        // Among lines, such a row adds nothing to the ticket's lines or sums, and the lines after it are read whole.
        const PosSoapRow line{{"Referencia", "A1"}, {"Quantidade", "1"}, {"Valor", "2,50"},
                              {"Valor_Linha_Total", "2,50"}, {"Valor_Linha", "2,00"}};
        const PosSoapRow other{{"Talao", "9"}, {name, "2"}, {"Valor_Linha", "7"}};
        const QList<PosSoapRow> rows{line, other, line};
        for (const LinhaPosReading reading : {LinhaPosReading::openTicket, LinhaPosReading::document}) {
            const bool isLine = reading == LinhaPosReading::openTicket ? openLine : documentLine;
            const PosTicket ticket = PosTicket::read(std::nullopt, rows, reading);
            QCOMPARE(ticket.lines.size(), isLine ? 3 : 2);
            QCOMPARE(ticket.lines.constFirst(), *LinhaPos::fromRow(line, reading));
            QCOMPARE(ticket.lines.constLast(), *LinhaPos::fromRow(line, reading));
            QCOMPARE(ticket.lines.constLast().lineTotal(), Money::parse(u"2,50"));
            QCOMPARE(ticket.subtotal, Money::parse(isLine ? u"11" : u"4"));
            QCOMPARE(PosTicket::readLines(rows, reading), ticket.lines);
        }
    }

    // The amounts of a line are read once, with the money reading; a text that does not read counts 0 and is
    // named for the close, which refuses it.
    void amounts_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("total");
        QTest::addColumn<qint64>("quantityMillionths");
        QTest::addColumn<qint64>("totalCents");
        QTest::addColumn<QString>("unreadable");
        QTest::newRow("decimal comma") << "1,5" << "2,00" << "3,00" << qint64(1'500'000) << qint64(300) << "";
        QTest::newRow("thousands point") << "2" << "1.234,50" << "2.469,00" << qint64(2'000'000) << qint64(246900)
                                         << "";
        QTest::newRow("blanks inside") << " 3 " << "1 000,00" << "3 000,00" << qint64(3'000'000) << qint64(300000)
                                       << "";
        QTest::newRow("blank amounts are 0") << "" << " " << "" << qint64(0) << qint64(0) << "";
        QTest::newRow("a lone dash is no amount") << "1" << "-" << "-" << qint64(1'000'000) << qint64(0) << "";
        QTest::newRow("letters") << "1" << "2,00" << "abc" << qint64(1'000'000) << qint64(0) << "abc";
        QTest::newRow("an overflow") << " 1e308 " << "2,00" << "2,00" << qint64(0) << qint64(200) << "1e308";
        QTest::newRow("a written zero reads") << "0" << "0,00" << "0" << qint64(0) << qint64(0) << "";
    }
    void amounts()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, total);
        QFETCH(qint64, quantityMillionths);
        QFETCH(qint64, totalCents);
        QFETCH(QString, unreadable);
        const auto line = LinhaPos::fromRow(
            Row{{"Referencia", "A1"}, {"Quantidade", quantity}, {"Valor", price}, {"Valor_Linha_Total", total}},
            LinhaPosReading::openTicket);
        QVERIFY(line);
        QCOMPARE(line->quantity(), Quantity::fromMillionths(quantityMillionths));
        QCOMPARE(line->lineTotal(), Money::fromCents(totalCents));
        QCOMPARE(line->price(), Money::parse(price));
        QCOMPARE(line->unreadableAmount().value_or(QString()), unreadable);
        // The texts stay as the server wrote them.
        QCOMPARE(line->valorLinhaTotal(), total);
    }

    // The ticket: its number, the sums over its lines (rows that are no line count nothing), its customer and its
    // opening time.
    void ticket()
    {
        const Row ticketRow{{"Talao", "31"}, {"Mesa", "4"}};
        const QList<Row> lines{
            {{"Talao", "31"}, {"Numero_Linha", "1"}, {"Referencia", "A1"}, {"Valor_Linha", "1.000,00"},
             {"Valor_Imposto", "230,00"}, {"Valor_Linha_Total", "1.230,00"}, {"Data", "2026-03-01 12:30:00"}},
            {{"Talao", "32"}, {"Valor_Linha", "5"}, {"Valor_Imposto", "1"}, {"Valor_Linha_Total", "6"},
             {"Nome", "Ana"}, {"Contribuinte", "123456789"}, {"Email", "ana@example.com"}},
            {{"Numero_Linha", "2"}, {"Descricao", "Cafe"}, {"Valor_Linha", "x"}, {"Valor_Imposto", ""},
             {"Valor_Linha_Total", "0,70"}, {"Nome", "Rui"}},
        };
        const PosTicket ticket = PosTicket::read(ticketRow, lines);
        QCOMPARE(ticket.talao, QStringLiteral("32"));
        QCOMPARE(ticket.lines.size(), 2);
        QCOMPARE(ticket.subtotal, Money::whole(1000));
        QCOMPARE(ticket.tax, Money::whole(230));
        QCOMPARE(ticket.total, Money::fromCents(123070));
        QCOMPARE(ticket.customer, (PosTicketCustomer{"123456789", "", "Ana", "ana@example.com"}));
        QCOMPARE(ticket.openedAt, QDateTime(QDate(2026, 3, 1), QTime(12, 30)));
    }
    void ticketRowComesFirst()
    {
        const Row ticketRow{{"Talao", "31"}, {"Data_Talao", "2026-02-01T08:00:00"}, {"Entidade", "77"}};
        const QList<Row> lines{{{"Referencia", "A1"}, {"Data", "2026-03-01 12:30:00"}, {"Nome", "Ana"}}};
        const PosTicket ticket = PosTicket::read(ticketRow, lines);
        QCOMPARE(ticket.talao, QStringLiteral("31"));
        QCOMPARE(ticket.customer, (PosTicketCustomer{"", "77", "", ""}));
        QCOMPARE(ticket.openedAt, QDateTime(QDate(2026, 2, 1), QTime(8, 0)));
        const PosTicket none = PosTicket::read(std::nullopt, QList<Row>{{{"Referencia", "A1"}, {"Data", "ontem"}}});
        QCOMPARE(none.talao, QString());
        QVERIFY(none.customer.isEmpty());
        QCOMPARE(none.openedAt, std::nullopt);
    }

    // Reply rows come in shapes (rows that share their names, some of them only the first few); whatever the mix
    // of shapes, more of them than a reading keeps at once among them, a ticket read from reply rows is the one read
    // from the same fields looked up by name.
    void shapesReadAsNames_data()
    {
        QTest::addColumn<LinhaPosReading>("reading");
        QTest::newRow("open ticket") << LinhaPosReading::openTicket;
        QTest::newRow("document") << LinhaPosReading::document;
    }
    void shapesReadAsNames()
    {
        QFETCH(LinhaPosReading, reading);
        // Each shape names some fields, in its own order; loose names and blank texts among them.
        const QList<QStringList> shapes{
            {"Talao", "Numero_Linha", "Referencia", "Descricao", "Quantidade", "Valor", "Valor_Linha_Total"},
            {"Referencia", "Talao", "Quantidade", "Valor_Linha", "Valor_Imposto", "Total"},
            {"Numero_Linha", "Descricao", "Flavours", "Valor", "Valor_Linha_Total", "Nome"},
            {"Linha", "Reference", "Quantity", "UnitPrice", "CreditAmount", "Iva", "Law"},
            {"Talao", "Contribuinte", "Email", "Data", "Referencia", "Quantidade"},
            {"Numero-Linha", "Referencia", "Quantidade", "Preco_Venda", "Valor_Total"},
            {"Data_Talao", "Referencia", "Descricao", "Valor_Linha", "Valor_Linha_Total"},
            {"Numero_Linha_Documento", "Numero_Linha", "Referencia", "Taxa_Imposto", "Flavour"},
            {"Descricao", "Quantidade", "Entidade", "Nome_Cliente", "Valor_Linha_Total"},
            {"referencia", "descricao", "quantidade", "valor"},
            {"Flavor", "Lei", "Numero_Linha_Talao", "Quantidade"},
            {"Talao", "Mesa"},
        };
        // The text of field `f` of row `r`: numbers, blanks, amounts and names by turns.
        const auto text = [](int r, int f) -> QString {
            switch ((r + f) % 5) {
            case 0:
                return QString::number(r % 7 + f);
            case 1:
                return (r + f) % 3 ? QString() : QStringLiteral("  ");
            case 2:
                return QStringLiteral("1.2%1,5").arg(r % 10);
            case 3:
                return QStringLiteral("2026-03-0%1 10:00:00").arg(r % 9 + 1);
            default:
                return QStringLiteral("T%1").arg(r);
            }
        };
        QList<PosSoapRow> rows;
        QList<Row> named;
        QList<PosSoapRow> models(shapes.size());
        for (int r = 0; r < 60; ++r) {
            const qsizetype s = (r * 5) % shapes.size();
            const QStringList &names = shapes[s];
            if (models[s].isEmpty() || r % 4 == 3) {
                PosSoapRow row;
                for (qsizetype f = 0; f < names.size(); ++f)
                    row.append(names[f], text(r, int(f)));
                if (models[s].isEmpty())
                    models[s] = row;
                rows.append(row);
            } else {
                // A row of the shape's names, every other one only its first few.
                QList<QString> values;
                const qsizetype count = r % 2 ? names.size() : std::max<qsizetype>(1, names.size() - 2);
                for (qsizetype f = 0; f < count; ++f)
                    values.append(text(r, int(f)));
                rows.append(PosSoapRow(models[s], values));
            }
            Row byName;
            for (const auto &[name, value] : rows.last().entries())
                byName.insert(name, value);
            named.append(byName);
        }
        const PosSoapRow ticketRow{{"Talao", "30"}, {"Nome", " Ana "}};
        const Row ticketByName{{"Talao", "30"}, {"Nome", " Ana "}};

        const PosTicket fromRows = PosTicket::read(ticketRow, rows, reading);
        const PosTicket fromNames = PosTicket::read(ticketByName, named, reading);
        QVERIFY(fromRows.lines.size() > 20);
        QCOMPARE(fromRows.lines, fromNames.lines);
        // Later readings meet shapes that readings before them worked out: the same rows, and rows of the same
        // names that share them with no other row.
        QCOMPARE(PosTicket::read(ticketRow, rows, reading).lines, fromNames.lines);
        QList<PosSoapRow> apart;
        for (const PosSoapRow &row : rows) {
            PosSoapRow own;
            for (const auto &[name, value] : row.entries())
                own.append(name, value);
            apart.append(own);
        }
        QCOMPARE(PosTicket::read(ticketRow, apart, reading).lines, fromNames.lines);
        QCOMPARE(fromRows.talao, fromNames.talao);
        QCOMPARE(fromRows.subtotal, fromNames.subtotal);
        QCOMPARE(fromRows.tax, fromNames.tax);
        QCOMPARE(fromRows.total, fromNames.total);
        QCOMPARE(fromRows.customer, fromNames.customer);
        QCOMPARE(fromRows.openedAt, fromNames.openedAt);
        // Without a ticket row, the customer and the opening time come from the line rows.
        const PosTicket linesOnly = PosTicket::read(std::nullopt, rows, reading);
        const PosTicket linesOnlyByName = PosTicket::read(std::nullopt, named, reading);
        QVERIFY(!linesOnly.customer.isEmpty());
        QCOMPARE(linesOnly.customer, linesOnlyByName.customer);
        QCOMPARE(linesOnly.openedAt, linesOnlyByName.openedAt);
        QCOMPARE(linesOnly.lines, linesOnlyByName.lines);
        // The lines alone are the ticket's, with or without its row.
        QCOMPARE(PosTicket::readLines(rows, reading), linesOnly.lines);
        QCOMPARE(PosTicket::readLines(QList<PosSoapRow>{ticketRow} + rows, reading),
                 PosTicket::read(std::nullopt, QList<PosSoapRow>{ticketRow} + rows, reading).lines);
    }
};

QTEST_GUILESS_MAIN(TstPosTicket)
#include "tst_pos_ticket.moc"
