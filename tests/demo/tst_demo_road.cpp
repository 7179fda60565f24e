// The demo back-office through the whole program, as a newcomer takes it after scripts/run: the login of the demo,
// one article sold, the quick close, the document it issues, the receipt the demo printer keeps as text and the
// document e-mailed through the demo's mail server; and each front opened against the same back-office.

#include "demo_back_office.h"
#include "demo_mailbox.h"
#include "demo_receipt_printer.h"
#include "demo_terminal.h"
#include "flow_steps.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Flows;

namespace {

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The demo as scripts/run starts it: its back-office, mail server and receipt printer, and the program on the
// demo's configuration of the terminal.
struct Demo
{
    QTemporaryDir folder;
    DemoMailbox mailbox{folder.filePath(QStringLiteral("mail"))};
    BackOffice office;
    DemoBackOffice shop{office, {.host = QStringLiteral("127.0.0.1"),
                                 .port = mailbox.port(),
                                 .user = mailbox.user(),
                                 .password = mailbox.password()}};
    DemoReceiptPrinter printer{folder.filePath(QStringLiteral("receipts"))};
    ProgramUnderTest program;

    explicit Demo(PosTerminal kind) : program(office, kind)
    {
        program.config = DemoTerminal::configuration(office, kind, printer.address());
        program.config.fullScreen = false; // in a window of the size of the other roads
    }

    bool signedInTo(const QString &screen)
    {
        if (!program.start())
            return false;
        program.logIn(QString::fromLatin1(DemoBackOffice::user), QString::fromLatin1(DemoBackOffice::password));
        return await(screen, 20s) != nullptr;
    }

    QString trace() const { return CloseFixture::trace(office).join(u' '); }
};

} // namespace

class TstDemoRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error())); }

    // Table zero: the demo login, a coffee, the quick close; the simplified invoice it issues, printed on the demo
    // printer (kept as text, with its ATCUD and QR payload) and e-mailed to the demo's mail server.
    void saleClosedPrintedAndMailed()
    {
        Demo demo(PosTerminal::mesaZero);
        QVERIFY2(demo.signedInTo(QStringLiteral("classic-pos-screen")), qPrintable(onScreen() + u' ' + demo.trace()));
        QCOMPARE(demo.shop.sessions().size(), 1);

        QVERIFY2(addArticles({0}), qPrintable(onScreen() + u' ' + demo.trace()));
        QCOMPARE(ticketLines(), QStringList{QStringLiteral("1. Café")});
        const auto inserts = demo.office.requestsFor(QStringLiteral("POS.Insert"));
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(inserts.first().value(QStringLiteral("Reference")), std::optional<QString>(QStringLiteral("C1")));

        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + demo.trace()));

        // The document the demo issued for the ticket, with what a Portuguese receipt needs.
        QCOMPARE(demo.office.model.documents.size(), 1);
        const BackOfficeModel::Document document = demo.office.model.documents.first();
        QCOMPARE(document.tipo, QStringLiteral("FS"));
        QCOMPARE(document.serie + u'/' + document.numero, QStringLiteral("A/1"));
        QCOMPARE(document.fields.value(QStringLiteral("ATCUD")), QStringLiteral("DEMOFS-1"));
        QCOMPARE(document.fields.value(QStringLiteral("Valor_Total")), QStringLiteral("0,80"));
        const QString qr = document.fields.value(QStringLiteral("QRCode"));
        QVERIFY2(qr.startsWith(QStringLiteral("A:509999999*B:999999990*C:PT*D:FS*E:N*")), qPrintable(qr));
        QVERIFY2(qr.contains(QStringLiteral("*G:FS A/1*H:DEMOFS-1*")) && qr.contains(QStringLiteral("*O:0.80*")),
                 qPrintable(qr));
        const auto closes = demo.office.requestsFor(QStringLiteral("POS.Close"));
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.first().value(QStringLiteral("Doc_Type")), std::optional<QString>(QStringLiteral("FS")));
        QVERIFY(demo.office.model.tickets.first().closed);

        // E-mailed: one message kept by the demo's mail server, to the address typed, with the PDF and the XML.
        QVERIFY(press(QStringLiteral("preview-email")));
        type(QStringLiteral("email-address"), QStringLiteral("cliente@example.com"));
        QVERIFY(press(QStringLiteral("email-send")));
        QVERIFY2(waitUntil([&] { return demo.mailbox.messages().size() == 1; }, 30s), qPrintable(onScreen() + snackText()));
        const QString mail = readFile(demo.mailbox.messages().first());
        QVERIFY2(mail.contains(QStringLiteral("cliente@example.com")), qPrintable(mail.left(2000)));
        QVERIFY2(mail.contains(QStringLiteral("application/pdf")) && mail.contains(QStringLiteral("application/xml")),
                 qPrintable(mail.left(2000)));

        // Printed: the receipt the demo printer kept.
        QVERIFY(press(QStringLiteral("preview-print")));
        QVERIFY2(waitUntil([&] { return demo.printer.receipts().size() == 1; }), qPrintable(onScreen()));
        const QString receipt = readFile(demo.printer.receipts().first());
        QVERIFY2(receipt.contains(QStringLiteral("Documento: FS A/1")), qPrintable(receipt));
        QVERIFY2(receipt.contains(QStringLiteral("ATCUD: DEMOFS-1")), qPrintable(receipt));
        QVERIFY2(receipt.contains(QStringLiteral("Café")), qPrintable(receipt));
        QVERIFY2(receipt.simplified().contains(QStringLiteral("TOTAL 0,80 EUR")), qPrintable(receipt));
        QVERIFY2(receipt.contains(QStringLiteral("[QR ") + qr + u']'), qPrintable(receipt));
    }

    // Every front opens against the demo, and shows what the demo keeps.
    void frontOpens_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("screen");
        QTest::newRow("tables") << "restaurante" << "classic-pos-screen";
        QTest::newRow("entry only") << "varejo" << "classic-pos-screen";
        QTest::newRow("seller") << "seller" << "seller-menu-search";
        QTest::newRow("stock") << "stock" << "stock-screen";
    }
    void frontOpens()
    {
        QFETCH(QString, kind);
        QFETCH(QString, screen);
        const auto terminal = DemoTerminal::kindNamed(kind);
        QVERIFY(terminal);
        Demo demo(*terminal);
        QVERIFY2(demo.signedInTo(screen), qPrintable(onScreen() + u' ' + demo.trace()));
        if (screen == u"classic-pos-screen")
            QVERIFY2(await(QStringLiteral("article-cell-0")), qPrintable(onScreen() + u' ' + demo.trace()));
        if (screen == u"stock-screen") {
            type(QStringLiteral("stock-search"), QStringLiteral("azeite"));
            QTest::keyClick(shown(QStringLiteral("stock-search")), Qt::Key_Return);
            QVERIFY2(await(QStringLiteral("stock-product-0")), qPrintable(onScreen() + u' ' + demo.trace()));
            QVERIFY(press(QStringLiteral("stock-send-0")));
            QVERIFY2(waitUntil([&] { return demo.shop.stockLines().size() == 1; }), qPrintable(demo.trace()));
            QCOMPARE(demo.shop.stockLines().first().mid(0, 2), (QStringList{"Stock", "M2"}));
        }
        if (screen == u"seller-menu-search") {
            // A customer found and chosen with its address, an article on the order, the order closed.
            QVERIFY(press(QStringLiteral("seller-menu-search")));
            type(QStringLiteral("seller-client-search"), QStringLiteral("merc"));
            QVERIFY2(press(QStringLiteral("seller-client-0")), qPrintable(onScreen() + u' ' + demo.trace()));
            QVERIFY(waitUntil([] {
                auto *address = shown<QComboBox>(QStringLiteral("seller-address"));
                return address && address->count() > 0;
            }));
            QVERIFY(choose(QStringLiteral("seller-address"), QStringLiteral("Avenida da Liberdade 200, Lisboa")));
            QVERIFY2(press(QStringLiteral("seller-create-order")), qPrintable(onScreen()));
            type(QStringLiteral("seller-product-search"), QStringLiteral("arroz"));
            QTest::keyClick(shown(QStringLiteral("seller-product-search")), Qt::Key_Return);
            QWidget *product = await(QStringLiteral("seller-product-0"));
            QVERIFY2(product, qPrintable(onScreen() + u' ' + demo.trace()));
            QWidget *add = product->findChild<QWidget *>(QStringLiteral("product-add"));
            QVERIFY(add);
            QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
            QVERIFY2(await(QStringLiteral("seller-line-0")), qPrintable(onScreen() + u' ' + demo.trace()));
            QCOMPARE(demo.shop.orderLines().first().mid(0, 2), (QStringList{"2", "M1"}));
            QVERIFY(press(QStringLiteral("seller-close-order")));
            QVERIFY2(waitUntil([&] { return demo.shop.ordersClosed() == 1; }), qPrintable(demo.trace()));
            QCOMPARE(demo.office.model.documents.last().tipo, QStringLiteral("FT"));
        }
    }

    // A wrong password is refused; the demo operator is not the built-in demo access, which goes elsewhere.
    void wrongPasswordRefused()
    {
        Demo demo(PosTerminal::mesaZero);
        QVERIFY(demo.program.start());
        demo.program.logIn(QString::fromLatin1(DemoBackOffice::user), QStringLiteral("errada"));
        // The login's message, over the login form; no session was given.
        QVERIFY2(await(QStringLiteral("alert")), qPrintable(onScreen()));
        QVERIFY(press(QStringLiteral("alert-ok")));
        QVERIFY2(waitUntil([&] { return onlyTheLogin(demo.program); }), qPrintable(onScreen()));
        QVERIFY(demo.shop.sessions().isEmpty());
        QCOMPARE(demo.office.requestsFor(QStringLiteral("Access")).first().value(QStringLiteral("Username")),
                 std::optional<QString>(QStringLiteral("demo")));
    }
};

QTEST_MAIN(TstDemoRoad)
#include "tst_demo_road.moc"
