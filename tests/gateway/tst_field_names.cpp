/*
 * Checks how a field is picked from a row by a list of candidate names, under rules for order,
 * name matching and blank values. A data table runs findField and firstField on the same input, so
 * the raw and the trimmed answer are compared together. Further tests feed firstField other
 * containers and an XML node, and check the alias lookup, which has its own precedence.
 */
#include "field_names.h"

#include <QTest>

// Lets a FieldPick travel through a QTest data column and QFETCH.
Q_DECLARE_METATYPE(FieldPick)

namespace {
using Fields = QList<std::pair<QString, QString>>;

// The defaults: names tried in the order asked, exact spelling, blank values skipped.
constexpr FieldPick byName{};
constexpr FieldPick byNameBlankToo{.skipBlank = false};
constexpr FieldPick inRowOrder{.order = FieldPick::Order::Row};
constexpr FieldPick anyCase{.order = FieldPick::Order::Row, .match = FieldPick::Match::IgnoringCase,
                            .skipBlank = false};
constexpr FieldPick loose{.order = FieldPick::Order::Row, .match = FieldPick::Match::Loose};
} // namespace

class TstFieldNames : public QObject
{
    Q_OBJECT
private slots:
    void findField_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<FieldPick>("pick");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("text");

        // NIF occurs twice, blank first, with Contribuinte between the two, so each rule of order
        // and blankness leads to a different answer.
        const Fields row{{"NIF", "  "}, {"Nome", " Ana "}, {"Contribuinte", "123"}, {"NIF", "456"}};
        // The blank NIF is skipped, but the search stays with that name and reaches "456" before
        // trying Contribuinte, although "123" stands earlier in the row.
        QTest::newRow("the first name asked wins") << row << QStringList{"NIF", "Contribuinte"} << byName << true
                                                   << "456";
        QTest::newRow("the row's first field wins") << row << QStringList{"NIF", "Contribuinte"} << inRowOrder
                                                    << true << "123";
        QTest::newRow("a blank field is passed over, also for a later one of its name")
            << row << QStringList{"NIF"} << byName << true << "456";
        QTest::newRow("a blank field answers when asked to") << row << QStringList{"NIF"} << byNameBlankToo << true
                                                             << "  ";
        QTest::newRow("text as written") << row << QStringList{"Nome"} << byName << true << " Ana ";
        QTest::newRow("exact names") << row << QStringList{"nome"} << byName << false << QString();
        QTest::newRow("any case") << row << QStringList{"nome"} << anyCase << true << " Ana ";
        QTest::newRow("loose names") << Fields{{"UE.Empresa.Cabecalho", "X"}} << QStringList{"ue_empresa_cabecalho"}
                                     << loose << true << "X";
        // Even with blanks allowed, a missing name gives no value, which keeps it distinct from a
        // blank field.
        QTest::newRow("none of the names") << row << QStringList{"Email"} << byNameBlankToo << false << QString();
        QTest::newRow("no names") << row << QStringList{} << byName << false << QString();
    }
    void findField()
    {
        QFETCH(Fields, fields);
        QFETCH(QStringList, names);
        QFETCH(FieldPick, pick);
        QFETCH(bool, found);
        QFETCH(QString, text);
        // The leading :: is needed, as the test slot of the same name hides the free function.
        const auto field = ::findField(fields, names, pick);
        QCOMPARE(field.has_value(), found);
        if (found)
            QCOMPARE(*field, text);
        // firstField trims and gives an empty string for a missing field, so a blank field and a
        // missing one look alike here.
        QCOMPARE(firstField(fields, names, pick), text.trimmed());
    }

    // Every shape of row gives the same answer.
    void rowsOfEveryShape()
    {
        const QStringList names{"Nome", "Name"};
        QCOMPARE(firstField(QHash<QString, QString>{{"Name", "B"}, {"Nome", " "}}, names), QStringLiteral("B"));
        // QMap sorts Name before Nome, yet "A" wins because Nome is asked first.
        QCOMPARE(firstField(QMap<QString, QString>{{"Name", "B"}, {"Nome", "A"}}, names), QStringLiteral("A"));
        QCOMPARE(firstField(PosReplyFields{{"Name", "B"}, {"Nome", "A"}}, names, inRowOrder), QStringLiteral("B"));
        QCOMPARE(firstField(PosSoapRow{{"Nome", "A"}}, names), QStringLiteral("A"));

        // The document must outlive row, since a pugi node is just a handle into it.
        const auto document = XmlTree::parse(QStringLiteral("<Row><a:name>B<i>C</i></a:name><Nome>A</Nome></Row>"));
        QVERIFY(document);
        const pugi::xml_node row = document->first_child();
        // The prefix is ignored and "name" matches Name in any case; the nested element's text
        // joins in, so "B" and "C" give "BC".
        QCOMPARE(firstField(row, names, anyCase), QStringLiteral("BC"));
        // Exact matching rejects "name", leaving Nome.
        QCOMPARE(firstField(row, names), QStringLiteral("A"));
    }

    // The fiscal readers' rule: an exact alias with a text first, else the first loose match even when blank.
    void findAlias()
    {
        const QStringList aliases{"ATCUD", "Codigo_ATCUD"};
        // The loose match comes first in the row but loses to the exact alias, whose text is
        // returned trimmed.
        QCOMPARE(::findAlias(PosReplyFields{{"codigo.atcud", "X"}, {"Codigo_ATCUD", " Y "}}, aliases),
                 std::optional<QString>(QStringLiteral("Y")));
        // Neither name is an exact alias, so the first loose match answers with an empty string,
        // and the later "X" is not tried.
        QCOMPARE(::findAlias(PosReplyFields{{"atcud", " "}, {"codigo.atcud", "X"}}, aliases),
                 std::optional<QString>(QString()));
        QCOMPARE(::findAlias(PosReplyFields{{"Other", "X"}}, aliases), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstFieldNames)
#include "tst_field_names.moc"
