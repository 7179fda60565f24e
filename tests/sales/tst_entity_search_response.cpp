/*
 * Checks how entity rows are found in a SOAP search reply and how their fields are read and
 * sorted. entitySearchRows() parses the reply and takes its Table or Empresa rows, or follows
 * texts that hold escaped XML; entityRowFields() turns a row into ordered pairs of name and text,
 * and sortEntityRowsDescending() orders such lists. The helpers build the replies, with escaped()
 * adding one level of nesting per call.
 */
#include "entity_search_response.h"
#include "pos_error.h"

#include <QtTest>

namespace {
QString escaped(QString xml)
{
    // The & has to go first; done last, it would escape the & of each entity just made.
    return xml.replace(u'&', u"&amp;"_qs).replace(u'<', u"&lt;"_qs).replace(u'>', u"&gt;"_qs);
}

QString soapResult(const QString &inner)
{
    // The inner text goes in as it is: plain markup becomes elements, escaped markup becomes a
    // text to be parsed again.
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<SXResponse><SXResult>%1</SXResult></SXResponse></soap:Body></soap:Envelope>")
        .arg(inner);
}

QStringList codes(const QList<PosSoapRow> &rows)
{
    QStringList out;
    for (const PosSoapRow &row : rows) {
        QString code;
        // Entity is left out, so a row whose code stands there gives an empty text; it still
        // counts as a row.
        for (const auto &[key, value] : row.entries())
            if (key == u"Entidade" || key == u"Codigo")
                code = value;
        out << code;
    }
    return out;
}

EntityFields row(const QString &key, const QString &code, const QString &name)
{
    return {{key, code}, {QStringLiteral("Nome"), name}};
}
} // namespace

class TstEntitySearchResponse : public QObject
{
    Q_OBJECT
private slots:
    void findsRows_data();
    void findsRows();
    void nestingStopsAtThreeLevels();
    void malformedReplyRaisesParserError();
    void rowFieldsKeepOrderAndTrim();
    void repeatedFieldRules_data();
    void repeatedFieldRules();
    void sortsByCodeDescending();
};

void TstEntitySearchResponse::findsRows_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("codes");

    const QString nestedTwo = QStringLiteral("<Table><Entidade>5</Entidade></Table><Table><Entidade>6</Entidade></Table>");
    // Rows 5 and 6 lie in the text of Dados and are not looked at, since a Table row was found
    // directly.
    QTest::newRow("direct Table rows win over nested ones")
        << soapResult(QStringLiteral("<Table><Entidade>1</Entidade><Nome>Ana</Nome><Dados>%1</Dados></Table>")
                          .arg(escaped(nestedTwo)))
        << QStringList{"1"};
    QTest::newRow("escaped Table rows without a common root")
        << soapResult(escaped(nestedTwo)) << QStringList{"5", "6"};
    // A text is followed only when it names a row element; an Empresa without entity fields is no row.
    QTest::newRow("escaped rows inside a NewDataSet, two levels down")
        << soapResult(escaped(QStringLiteral("<Empresa><Dados>%1</Dados></Empresa>")
                                  .arg(escaped(QStringLiteral("<NewDataSet>%1</NewDataSet>").arg(nestedTwo)))))
        << QStringList{"5", "6"};
    // The first text has just Wrap and Inner as tags; the Table rows are still escaped one level
    // further in, and so do not count as named.
    QTest::newRow("a text that names no row element is not followed")
        << soapResult(escaped(QStringLiteral("<Wrap><Inner>%1</Inner></Wrap>").arg(escaped(nestedTwo))))
        << QStringList{};
    // Entity 9 has a code but neither name nor tax id, and the last has no code, so both are
    // dropped. The empty text is entity 4, whose code codes() does not read.
    QTest::newRow("Empresa rows with a code and a name or tax id")
        << soapResult(QStringLiteral("<Empresa><Entidade>3</Entidade><Nome>Rui</Nome></Empresa>"
                                     "<Empresa><Entity>4</Entity><NIF>123</NIF></Empresa>"
                                     "<Empresa><Entidade>9</Entidade><Morada>x</Morada></Empresa>"
                                     "<Empresa><Nome>Sem codigo</Nome></Empresa>"))
        << QStringList{"3", ""};
    QTest::newRow("Table rows make Empresa rows irrelevant")
        << soapResult(QStringLiteral("<Empresa><Entidade>3</Entidade><Nome>Rui</Nome></Empresa>"
                                     "<Table><Codigo>8</Codigo></Table>"))
        << QStringList{"8"};
    // A broken nested text is passed over, while a broken reply raises, as
    // malformedReplyRaisesParserError() checks.
    QTest::newRow("a nested text that does not parse is skipped for the next one")
        << soapResult(QStringLiteral("<A>%1</A><B>%2</B>")
                          .arg(escaped(QStringLiteral("<Table><Entidade>1</Table>")),
                               escaped(QStringLiteral("<Table><Entidade>2</Entidade></Table>"))))
        << QStringList{"2"};
    QTest::newRow("the first nested text with rows wins")
        << soapResult(QStringLiteral("<A>%1</A><B>%2</B>")
                          .arg(escaped(QStringLiteral("<Table><Entidade>1</Entidade></Table>")),
                               escaped(QStringLiteral("<Table><Entidade>2</Entidade></Table>"))))
        << QStringList{"1"};
    QTest::newRow("a text that does not begin with a tag is not followed")
        << soapResult(escaped(QStringLiteral("x <Table><Entidade>1</Entidade></Table>"))) << QStringList{};
    QTest::newRow("no rows") << soapResult(QStringLiteral("OK")) << QStringList{};
}

void TstEntitySearchResponse::findsRows()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, codes);
    // The fetched variable hides the helper of the same name, hence the ::.
    QCOMPARE(::codes(entitySearchRows(reply)), codes);
}

void TstEntitySearchResponse::nestingStopsAtThreeLevels()
{
    QString text = QStringLiteral("<Table><Entidade>7</Entidade></Table>");
    // Each wrapper is an Empresa so that its text names a row element and is followed, yet it has
    // no code and so is no row itself.
    for (int level = 1; level <= 3; ++level)
        text = QStringLiteral("<Empresa><L%1>%2</L%1></Empresa>").arg(level).arg(escaped(text));
    QCOMPARE(codes(entitySearchRows(text)), QStringList{"7"}); // three texts deep: found

    text = QStringLiteral("<Empresa><L4>%1</L4></Empresa>").arg(escaped(text));
    QVERIFY(entitySearchRows(text).isEmpty()); // four: out of reach
}

void TstEntitySearchResponse::malformedReplyRaisesParserError()
{
    try {
        entitySearchRows(QStringLiteral("<Table><Entidade>1</Table>"));
        QFAIL("a malformed reply must raise");
    } catch (const FormatException &error) {
        QVERIFY(!error.message().isEmpty());
    }
    // An empty reply is an error too, not a result without rows.
    QVERIFY_THROWS_EXCEPTION(FormatException, entitySearchRows(QString()));
}

void TstEntitySearchResponse::rowFieldsKeepOrderAndTrim()
{
    const auto rows = entitySearchRows(QStringLiteral(
        "<r><Table><Nome> Ana &amp; Rui </Nome><Entidade>12</Entidade><x:Email xmlns:x=\"u\">a@b.pt</x:Email></Table></r>"));
    QCOMPARE(rows.size(), 1);
    // The document order is kept, blanks around a text go, the entity is decoded and the prefix of
    // x:Email is dropped.
    const EntityFields expected{{"Nome", "Ana & Rui"}, {"Entidade", "12"}, {"Email", "a@b.pt"}};
    QCOMPARE(entityRowFields(rows.front()), expected);
}

void TstEntitySearchResponse::repeatedFieldRules_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("fields"); // "name=text" joined by ";", rows by "|"

    const int first = int(PosRowRules::FieldValues::first);
    const int firstFilled = int(PosRowRules::FieldValues::firstFilled);
    const int joined = int(PosRowRules::FieldValues::joined);
    // Three Nome texts: blank, "Ana" and "Rui" with markup inside. The rules give "", "Ana" and
    // "AnaRui", and the field stays where its first element stood, before Entidade.
    const QString repeated = soapResult(escaped(QStringLiteral(
        "<Table><Nome> </Nome><Entidade>1</Entidade><Nome>Ana</Nome><Nome><b>R</b>ui</Nome></Table>")));
    QTest::newRow("the first text, blank or not") << repeated << first << "Nome=;Entidade=1";
    QTest::newRow("the first text not blank") << repeated << firstFilled << "Nome=Ana;Entidade=1";
    QTest::newRow("every text joined") << repeated << joined << "Nome=AnaRui;Entidade=1";
    // A blank code still names the entity, whichever text the rule keeps.
    const QString blankCode = soapResult(QStringLiteral("<Empresa><Entidade/><Nome>Rui</Nome><Nome/></Empresa>"));
    QTest::newRow("a blank code is a code, first") << blankCode << first << "Entidade=;Nome=Rui";
    QTest::newRow("a blank code is a code, first not blank") << blankCode << firstFilled << "Entidade=;Nome=Rui";
    QTest::newRow("a blank code is a code, joined") << blankCode << joined << "Entidade=;Nome=Rui";
    // With no filled text to pick, the field stays with an empty text instead of vanishing.
    QTest::newRow("blank texts only, first not blank")
        << soapResult(QStringLiteral("<Table><Email> </Email><Email/></Table>")) << firstFilled << "Email=";
}

void TstEntitySearchResponse::repeatedFieldRules()
{
    QFETCH(QString, reply);
    QFETCH(int, rule);
    QFETCH(QString, fields);
    QStringList rows;
    for (const PosSoapRow &row : entitySearchRows(reply, PosRowRules::FieldValues(rule))) {
        QStringList texts;
        for (const auto &[name, value] : entityRowFields(row))
            texts << name + "=" + value;
        rows << texts.join(";");
    }
    QCOMPARE(rows.join("|"), fields);
}

void TstEntitySearchResponse::sortsByCodeDescending()
{
    // The code may stand in Entidade, Codigo or Entity and is compared as a number after trimming:
    // as texts, 7 would come before 35 and 120. -2 is a number and so precedes "", "abc" and the
    // row without a code.
    const QList<EntityFields> given{
        row("Entidade", "7", "a"),   row("Entidade", "120", "b"), row("Entidade", "", "c"),
        row("Entidade", "abc", "d"), row("Codigo", " 35 ", "e"),  {{"Nome", "f"}},
        row("Entity", "35", "g"),    row("Entidade", "123456789012345678901234567890", "h"),
        row("Entidade", "-2", "i"),
    };
    QStringList names;
    // Nome is the last field in each given row, the one without a code included.
    for (const auto &fields : sortEntityRowsDescending(given))
        names << fields.last().second;
    // The 30-digit code is larger than any 64-bit number; equal codes and the rows without a number keep their order.
    QCOMPARE(names, (QStringList{"h", "b", "e", "g", "a", "i", "c", "d", "f"}));
}

QTEST_GUILESS_MAIN(TstEntitySearchResponse)
#include "tst_entity_search_response.moc"
