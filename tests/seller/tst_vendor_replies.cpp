#include "back_office.h"
#include "pos_error.h"
#include "pos_vendedor_screen_state.h"
#include "vendor_lookup_field.h"
#include "vendor_records.h"

#include <QTest>

using namespace VendorReplies;

namespace {
// `inner` carried `levels` times as escaped text of a result element; every document on the way names a company
// without fields, as server replies do, so that its text reads as XML with rows.
QString nested(QString inner, int levels)
{
    for (int i = 0; i < levels; ++i)
        inner = QStringLiteral("<Level><Empresa>%1</Empresa><Result>%2</Result></Level>").arg(i).arg(BackOffice::escape(inner));
    return inner;
}

const QString oneTable = QStringLiteral("<NewDataSet><Table><Nome>Ana</Nome></Table></NewDataSet>");
} // namespace

class TstVendorReplies : public QObject
{
    Q_OBJECT
private slots:
    void rowsFollowEscapedLevels_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("rows");
        QTest::newRow("plain") << 0 << 1;
        QTest::newRow("one level") << 1 << 1;
        QTest::newRow("three levels") << 3 << 1;
        QTest::newRow("a fourth level is not read") << 4 << 0;
    }
    void rowsFollowEscapedLevels()
    {
        QFETCH(int, levels);
        QFETCH(int, rows);
        QCOMPARE(_rows(nested(oneTable, levels)).size(), rows);
    }

    void rowsOfTablesThenCompanies()
    {
        const auto tables = _rows(QStringLiteral("<r><Empresa><A>1</A></Empresa><x><Table><B> 2 </B></Table></x></r>"));
        QCOMPARE(tables.size(), 1);
        QCOMPARE(_first(tables.first(), {"B"}), QStringLiteral("2"));
        // Companies without children are no rows.
        const auto companies = _rows(QStringLiteral("<r><Empresa>x</Empresa><Empresa><A>1</A></Empresa></r>"));
        QCOMPARE(companies.size(), 1);
        QCOMPARE(_first(companies.first(), {"a"}), QStringLiteral("1"));
        QVERIFY_THROWS_EXCEPTION(FormatException, _rows(QStringLiteral("not xml")));
        // A nested text that does not parse is skipped; the next one is read.
        QCOMPARE(_rows(QStringLiteral("<r><s>&lt;Table&gt;</s><t>%1</t></r>").arg(BackOffice::escape(oneTable))).size(), 1);
    }

    // A Table is a row even without fields; a field named twice gives its first text; carried XML is read only where
    // it holds a Table or an Empresa element.
    void rowShapes()
    {
        const auto tables = _rows(QStringLiteral("<r><Table/><Table><Nome>Ana</Nome><Nome>Eva</Nome></Table></r>"));
        QCOMPARE(tables.size(), 2);
        QVERIFY(tables.first().isEmpty());
        QCOMPARE(_first(tables.last(), {"Nome"}), QStringLiteral("Ana"));
        const QString other = BackOffice::escape(QStringLiteral("<d><Linha><Nome>Rui</Nome></Linha><x>%1</x></d>")
                                                     .arg(BackOffice::escape(oneTable)));
        QCOMPARE(_rows(QStringLiteral("<r><s>%1</s></r>").arg(other)).size(), 0);
    }

    void firstFollowsTheRowOrder()
    {
        const VendorRow row{{"Nome", "Ana"}, {"Name", "Anne"}, {"Estado", "Lisboa"}, {"Estado_Descricao", "LX"}};
        QCOMPARE(_first(row, {"Name", "Nome"}), QStringLiteral("Ana"));
        QCOMPARE(_first(row, {"Estado_Descricao", "Estado"}), QStringLiteral("Lisboa"));
        QCOMPARE(_first(row, {"NOME"}), QStringLiteral("Ana"));
        QCOMPARE(_first(row, {"Nada"}), QString());
    }

    void faults_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("fault");
        QTest::newRow("soap fault") << "<soap:Fault><faultcode>x</faultcode></soap:Fault>" << true;
        QTest::newRow("fault string") << "<FaultString>x</FaultString>" << true;
        QTest::newRow("exception in any case") << "<r>System.NullReferenceEXCEPTION</r>" << true;
        QTest::newRow("error element") << "<r><Error>1</Error></r>" << true;
        QTest::newRow("rows") << "<r><Table><Entidade>1</Entidade></Table></r>" << false;
    }
    void faults()
    {
        QFETCH(QString, reply);
        QFETCH(bool, fault);
        QCOMPARE(_isFault(reply), fault);
    }

    void firstResponseValue()
    {
        QCOMPARE(_firstResponseValue(QStringLiteral("<r><x><ENTIDADE> 123 </ENTIDADE></x><Numero>9</Numero></r>"),
                                     {"Entidade", "Entity", "Numero"}),
                 QStringLiteral("123"));
        QCOMPARE(_firstResponseValue(QStringLiteral("<r><Numero>9</Numero><Entity>1</Entity></r>"),
                                     {"Entidade", "Entity", "Numero"}),
                 QStringLiteral("9"));
        QCOMPARE(_firstResponseValue(QStringLiteral("nope"), {"Entidade"}), QString());
        // A job result carried as escaped text.
        QCOMPARE(_firstResponseValue(nested(QStringLiteral("<r><Entidade>77</Entidade></r>"), 1), {"Entidade"}),
                 QStringLiteral("77"));
    }

    void entityMerge()
    {
        const auto row = _VendorEntity::fromRow({{"Entidade", "5"}, {"Nome", "Ana"}, {"Contribuinte", "123"}});
        const auto detail = _VendorEntity::fromRow({{"Entity", "5"}, {"Name", " "}, {"Pais", "ES"}, {"Cor", "Red"}});
        const auto merged = row.mergedWith(detail);
        QCOMPARE(merged.name, QStringLiteral("Ana"));
        QCOMPARE(merged.vatNumber, QStringLiteral("123"));
        QCOMPARE(merged.country, QStringLiteral("ES"));
        QCOMPARE(merged.color, QStringLiteral("Red"));
    }

    void lookupHelpers()
    {
        using S = PosVendedorLookupsState;
        const QList<_VendorLookup> entries{{"11", "Lisboa"}, {"13", "Porto"}};
        QCOMPARE(S::_withCurrentLookup(entries, " 13 "), entries);
        QCOMPARE(S::_withCurrentLookup(entries, "").size(), 2);
        QCOMPARE(S::_withCurrentLookup(entries, "br").first(), (_VendorLookup{"BR", "BR"}));
        QCOMPARE(S::_lookupByValue(entries, " porto ")->code, QStringLiteral("13"));
        QCOMPARE(S::_lookupByValue(entries, "11")->label, QStringLiteral("Lisboa"));
        QVERIFY(!S::_lookupByValue(entries, "Braga"));
        const QString reply = BackOffice::rowsXml({{{"Pais", "PT"}, {"Descricao", "Portugal"}},
                                                   {{"Pais", ""}, {"Descricao", "Sem código"}},
                                                   {{"Codigo", "ES"}}});
        // The seller's reading of a list (no reply and a broken one: the lookup service's own test).
        const auto parsed = CustomerLookupService::entries(CustomerLookupService::Form::seller,
                                                           CustomerLookupList::countries, VendorReplies::_rows(reply));
        QCOMPARE(parsed, (QList<_VendorLookup>{{"PT", "Portugal"}, {"ES", "ES"}}));
    }

    void listFieldChoices()
    {
        // Equal codes merge (the first wins); a label that is only the code is not offered.
        const auto choices = VendorLookupField::choices(
            {{"PT", "Portugal"}, {"PT", "Portugal (outra)"}, {" ", "Nada"}, {"01", "01"}, {"02", " Comércio "}});
        QCOMPARE(choices, (QList<_VendorLookup>{{"PT", "Portugal"}, {"02", "Comércio"}}));
    }
};

QTEST_MAIN(TstVendorReplies)
#include "tst_vendor_replies.moc"
