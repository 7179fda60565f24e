#pragma once
// The seller front against the scripted back-office and the VAT register stand-in, shown on an offscreen
// navigator, with the readers a test needs for what the server received.

#include "back_office.h"
#include "pos_vendedor_screen.h"
#include "stack_navigator.h"
#include "test_context.h"
#include "vat_register_stand_in.h"
#include "widget_actions.h"
#include "xml_tree.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace SellerFixture {

using Row = QList<QPair<QString, QString>>;

inline GlobalData::Fields sessionFields()
{
    GlobalData::Fields f;
    f.empresa = QStringLiteral("E1");
    f.sessao = QStringLiteral("tok");
    f.codigoLingua = QStringLiteral("pt");
    f.userId = QStringLiteral("7");
    f.utilizador = QStringLiteral("Rita");
    f.nivel = QStringLiteral("1");
    f.pais = QStringLiteral("PT");
    return f;
}

// The local names of the job's own elements, in order, after Action and Version.
inline QStringList jobElements(const BackOfficeRequest &request)
{
    QStringList out;
    const auto document = XmlTree::parse(request.body);
    if (!document)
        return out;
    const auto job = XmlTree::firstDescendant(*document, QStringLiteral("xml"));
    for (const auto &child : XmlTree::childElements(job)) {
        const QString name = XmlTree::localName(child);
        if (name != u"Action" && name != u"Version")
            out.append(name);
    }
    return out;
}

// A customer known by its code and name only.
inline _VendorEntity customerNamed(const QString &code, const QString &name)
{
    _VendorEntity customer;
    customer.code = code;
    customer.name = name;
    return customer;
}

inline BackOfficeReply rows(const QList<Row> &list)
{
    return BackOfficeReply::mobResult(BackOffice::rowsXml(list));
}

struct Seller
{
    TestContext context;
    BackOffice office;
    VatRegisterStandIn vat;
    PosVendedorScreen *screen = nullptr;

    // Scripts nothing: answer what the test needs before `open`.
    Seller() { context.navigator->resize(900, 1000); }

    GlobalData session(GlobalData::Fields f = sessionFields()) const
    {
        f.apiOverride = office.url(QStringLiteral("/pos/")).toString();
        return GlobalData(std::move(f));
    }

    // Lookups that answer with one country, no activities and no states unless the test scripted its own.
    void scriptQuietLookups()
    {
        office.answer(QStringLiteral("ReadCountry"), rows({{{"Pais", "PT"}, {"Descricao", "Portugal"}}}));
        office.answer(QStringLiteral("ReadActivity"), rows({}));
        office.answer(QStringLiteral("ReadState"), rows({}));
        office.answer(QStringLiteral("ReadCity"), rows({}));
    }

    PosVendedorScreen *open(GlobalData data)
    {
        screen = new PosVendedorScreen(std::move(data), vat.url());
        context.navigator->push(screen, QStringLiteral("vendedor"));
        context.navigator->show();
        return screen;
    }
    PosVendedorScreen *open(GlobalData::Fields f = sessionFields()) { return open(session(std::move(f))); }

    _PosVendedorScreenState &state() const { return screen->state(); }
    template<typename W = QWidget>
    W *child(const QString &name) const
    {
        return screen->findChild<W *>(name);
    }
    QLineEdit *field(const QString &name) const { return child<QLineEdit>(name); }
    QPushButton *button(const QString &name) const { return child<QPushButton>(name); }
    QString status() const { return state()._status.value_or(QString()); }

    // Waits until the start-up lists are read.
    bool started() const
    {
        return QTest::qWaitFor([this] { return !state().lookups()._loadingLookups && !state().lookups()._loadingStates; }, 10000);
    }
    void shot(const QString &name) const { saveShot(context.navigator.get(), name); }
};

} // namespace SellerFixture
