/*
 * Runs the whole classic workspace against a scripted till, from the start screen that picks it to
 * pictures of the finished window. Each test installs the till's replies before it creates the
 * workspace, which begins loading without being asked. It then waits for the state to stop being
 * busy and, where a tap adds a line, for the queue to finish its reread, before it checks the
 * state, the screen's inputs and the requests the office recorded. The configured terminal and
 * language, the front factory and the locale are shared beyond one test, so they are set before
 * use and the last two are reset afterwards.
 */
#include "money_printing.h"
#include "back_office.h"
#include "classic_article_button.h"
#include "classic_article_image.h"
#include "classic_canvas.h"
#include "classic_keypad.h"
#include "classic_pos_screen.h"
#include "classic_workspace.h"
#include "classic_workspace_state.h"
#include "image_cache/product_image_cache.h"
#include "image_host.h"
#include "pos_loading_gif.h"
#include "pos_locale_controller.h"
#include "session_start_screen.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"
#include "workspace_fixture.h"

#include <QBuffer>
#include <QMovie>
#include <QDir>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace WorkspaceFixture;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(PosTerminal)

namespace {

// Pictures are not kept between runs: every one comes from the image host.
class NoImageStore final : public ImageStore
{
public:
    // Each read is a miss and writes are dropped, so the number of image requests checked in the
    // screenshot test does not depend on an earlier run.
    QCoro::Task<std::optional<QByteArray>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, QByteArray) override { co_return; }
    QCoro::Task<void> clearAll() override { co_return; }
};

QByteArray picture(const QColor &colour, const QString &letter)
{
    QImage image(120, 90, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(48);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, letter);
    // The painter has to be finished before the image is read for saving, and before the image it
    // paints on goes away.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Saves a fresh configuration, so settings other than the terminal and the language go back to
// their defaults. Call it before creating the screen that is to read them. An empty language
// leaves the default locale in place.
void storeTerminal(PosTerminal terminal, const QString &language = {})
{
    AppConfig config;
    config.terminal = terminal;
    if (!language.isEmpty())
        config.speechLocale = language;
    syncAwait(ConfigService().save(config));
}

// The paints of the named widgets of one window, with the regions painted.
class PaintLog final : public QObject
{
public:
    // A filter on the application sees the events of every widget, so none has to be hooked one by
    // one. Create the log only once the window has settled, or the first paints are counted too.
    explicit PaintLog(QWidget *window) : _window(window) { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    // One region is kept for each paint event, so the size of the list is the number of paints. A
    // name that was never painted gives 0.
    int count(const QString &name) const { return int(_regions.value(name).size()); }
    QRegion painted(const QString &name) const
    {
        QRegion all;
        for (const QRegion &region : _regions.value(name))
            all += region;
        return all;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Widgets of other windows and widgets without an object name are left out. The region is
        // in the widget's own coordinates, so it can be compared with a rectangle measured inside
        // that widget.
        if (event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == _window && !widget->objectName().isEmpty())
                _regions[widget->objectName()].append(static_cast<QPaintEvent *>(event)->region());
        }
        // Returning false lets the event go on to the widget; true would swallow the paint and
        // leave the widget undrawn.
        return false;
    }

private:
    QWidget *_window;
    QHash<QString, QList<QRegion>> _regions;
};

// The parts of the sale screen that a new line of the ticket leaves as they are.
const QStringList untouchedByALine{"key-1", "key-7", "command-delete", "category-cell-0", "field-quantity",
                                   "position-control", "operator"};

} // namespace

class TstClassicWorkspace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { knowWorkspaceTexts(); }
    // Qt Test calls this after every test and every data row. The front factory and the locale are
    // static settings, so without the reset one test's choice would reach the next.
    void cleanup()
    {
        SessionStartScreen::setFrontFactory(nullptr);
        PosLocaleController::followDevice();
    }

    void sessionStartShowsTheWorkspace_data()
    {
        QTest::addColumn<PosTerminal>("terminal");
        QTest::addColumn<bool>("classic");
        QTest::newRow("mesaZero") << PosTerminal::mesaZero << true;
        QTest::newRow("restaurante") << PosTerminal::restaurante << true;
        QTest::newRow("restaurante2") << PosTerminal::restaurante2 << true;
        QTest::newRow("balcao") << PosTerminal::balcao << true;
        QTest::newRow("varejo") << PosTerminal::varejo << true;
        // The stock terminal is the counter-example: it must get a front of its own and not the
        // workspace.
        QTest::newRow("stock") << PosTerminal::stock << false;
    }

    void sessionStartShowsTheWorkspace()
    {
        QFETCH(PosTerminal, terminal);
        QFETCH(bool, classic);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        EntryTill entry(office);
        entry.install();
        // The terminal and the front factory must both be in place before the start screen is
        // created, since that screen chooses its front from them.
        storeTerminal(terminal);
        ClassicWorkspace::installAsSessionFront();

        SessionStartScreen start(sessionAt(office));
        QVERIFY(waitUntil([&] { return start.content() != SessionStartScreen::Content::loading; }));
        QCOMPARE(start.content(), SessionStartScreen::Content::front);
        auto *workspace = qobject_cast<ClassicWorkspace *>(start.contentWidget());
        // The cast gives null for any other kind of front, so this one comparison serves both
        // sorts of row. The stock row then also checks the name of the front it got.
        QCOMPARE(workspace != nullptr, classic);
        if (!classic) {
            QCOMPARE(start.contentWidget()->objectName(), QStringLiteral("front-stock"));
            return;
        }
        QCOMPARE(workspace->terminal(), terminal);
        QCOMPARE(workspace->session().sessao(), start.data().sessao());
        QVERIFY(waitUntil([&] { return !workspace->state().busy(); }));
        QCOMPARE(workspace->state().categories().size(), 2);
    }

    // The screen follows the state; the loading image lies over it while a job runs and lets taps through.
    void busyOverlayAndRebuilds()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        // The held reply keeps the layout request open until release() is called, which freezes
        // the workspace in its busy state for as long as the checks need.
        office.answer("POS.XML", BackOfficeReply::mobResult(layoutXml).held());
        ClassicWorkspace workspace(sessionAt(office), PosTerminal::restaurante, std::make_shared<ScriptedHost>());
        workspace.resize(970, 600);
        workspace.show();

        PosLoadingGif *loading = workspace.loading();
        // Nothing has waited on the event loop yet, so the overlay must already be up when show()
        // returns, not only once the first reply is due.
        QVERIFY(loading->isVisible());
        QCOMPARE(loading->size(), 430.0);
        QCOMPARE(loading->opacity(), 0.8);
        QVERIFY(loading->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(loading->geometry(), workspace.rect());
        QVERIFY(workspace.screen()->state().inputs().busy);

        // The request must have reached the office before it can be released, and the animation
        // needs a decoded frame or the picture would show an empty overlay.
        QVERIFY(waitUntil([&] { return office.heldCount() == 1; }));
        QVERIFY(waitUntil([&] { return !loading->movie()->currentPixmap().isNull(); }));
        QDir().mkpath(QStringLiteral(VELTARO_SHOTS_DIR));
        QVERIFY(workspace.grab().save(QStringLiteral(VELTARO_SHOTS_DIR "/classic_workspace_busy.png")));
        office.release();
        QVERIFY(waitUntil([&] { return !workspace.state().busy(); }));
        QVERIFY(!loading->isVisible());
        const ClassicPosInputs &shown = workspace.screen()->state().inputs();
        QVERIFY(!shown.busy);
        QCOMPARE(shown.categories.size(), 2);
        QCOMPARE(shown.articles.size(), 2);
        QCOMPARE(shown.activePosition, QStringLiteral("0"));
        QVERIFY(shown.brand == workspace.state()._brand());

        // A tap on an article tile goes through the workspace to the server.
        auto *tile = workspace.findChild<ClassicArticleButton *>(QStringLiteral("article-cell-0"));
        QVERIFY(tile);
        // The click goes to the tile itself, so the test covers the whole path: the tile's signal,
        // the workspace, the POS.Insert request with reference "A1", and the line that comes back.
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        QVERIFY(waitUntil([&] { return !office.requestsFor("POS.Insert").isEmpty(); }));
        QCOMPARE(office.requestsFor("POS.Insert").first().value("Reference"), std::optional<QString>("A1"));
        QVERIFY(waitUntil([&] { return workspace.state().ticket().lines().size() == 1; }));
        // The reread after the change brings the new ticket's waiting time to the screen as well.
        QVERIFY(waitUntil([&] { return !workspace.state().queue().refreshing(); }));
        // The time is checked for presence first, because two missing values would also compare
        // equal below.
        QVERIFY(workspace.state().ticket().ticketOpenedAt());
        QCOMPARE(workspace.screen()->state().inputs().waitingSince, workspace.state().ticket().ticketOpenedAt());
    }

    // A tap that adds a line paints the ticket's lines and totals and the tile, not the whole screen nor the
    // panel's column header.
    void aNewLinePaintsTheTicketNotTheWholeScreen()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        // The ticket starts with two lines, so the tap adds a third to a ticket that is already
        // open and the panel does not change from empty to filled.
        office.model.openTicket(QStringLiteral("0")).lines = {
            {"1", "R1", "Artigo 1", "1", "1,50", {{"Valor_Linha_Total", "1,50"}}},
            {"2", "R2", "Artigo 2", "1", "1,50", {{"Valor_Linha_Total", "1,50"}}},
        };
        ClassicWorkspace workspace(sessionAt(office), PosTerminal::restaurante, std::make_shared<ScriptedHost>());
        workspace.resize(970, 600);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        QVERIFY(waitUntil([&] { return !workspace.state().busy() && !workspace.state().queue().refreshing(); }));
        QCOMPARE(workspace.state().ticket().lines().size(), 2);
        // Carries out any paint still pending before the log starts, so what is logged afterwards
        // comes from the tap alone.
        workspace.repaint();
        PaintLog paints(&workspace);

        auto *tile = workspace.findChild<ClassicArticleButton *>(QStringLiteral("article-cell-0"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        QVERIFY(waitUntil([&] { return workspace.state().ticket().lines().size() == 3; }));
        QVERIFY(waitUntil([&] { return !workspace.state().queue().refreshing(); }));
        // Qt gathers updates and paints later, so the state can already hold three lines before
        // anything is drawn. The checks for unpainted widgets mean something only after these
        // paints have come.
        QVERIFY(waitUntil([&] { return paints.count("ticket-lines") > 0 && paints.count("ticket-panel") > 0; }));
        // A name that no widget bears also counts 0 paints, so this list must be kept in step when
        // widgets are renamed.
        for (const QString &name : untouchedByALine)
            QVERIFY2(paints.count(name) == 0, qPrintable(name));
        auto *panel = workspace.findChild<QWidget *>(QStringLiteral("ticket-panel"));
        QVERIFY(panel);
        // The header's place is given in the canvas's own units, from 253 to 278, and scaled to
        // pixels: at a scale of 2 it would run from 506 to 556. toAlignedRect rounds outwards, so
        // a pixel that is only partly covered counts as header.
        const qreal scale = ClassicCanvas::scaleOf(panel);
        const QRect header = QRectF(0, 253 * scale, panel->width(), 25 * scale).toAlignedRect();
        QVERIFY(!paints.painted(QStringLiteral("ticket-panel")).intersects(header));
    }

    // On a command-card terminal the code typed in the position field becomes the position with the entry, which
    // still carries the quantity typed on the screen's keypad.
    void commandCodeWithTheScreensKeypad()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        ClassicWorkspace workspace(sessionAt(office), PosTerminal::balcao, std::make_shared<ScriptedHost>());
        workspace.resize(970, 600);
        workspace.show();
        QVERIFY(waitUntil([&] { return !workspace.state().busy(); }));
        ClassicKeypad &keypad = workspace.screen()->state().keypad();
        // The field has to be selected before the key is pressed, since the keypad writes to the
        // selected one. The position text is set afterwards to show that it does not disturb the
        // quantity.
        keypad.select(ClassicField::quantity);
        keypad.press(QStringLiteral("3"));
        workspace.screen()->state().setPositionText(QStringLiteral("12"));

        auto *tile = workspace.findChild<ClassicArticleButton *>(QStringLiteral("article-cell-0"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        QVERIFY(waitUntil([&] { return !office.requestsFor("POS.Insert").isEmpty(); }));
        const BackOfficeRequest insert = office.requestsFor("POS.Insert").first();
        // One request must carry both values: the typed position as "Table" and the keypad's 3 as
        // "Quantity".
        QCOMPARE(insert.value("Table"), std::optional<QString>("12"));
        QCOMPARE(insert.value("Quantity"), std::optional<QString>("3"));
        QCOMPARE(workspace.state()._activeMesa(), QStringLiteral("12"));
        QCOMPARE(workspace.screen()->state().inputs().activePosition, QStringLiteral("12"));
        // The quantity is used up by the entry. If it stayed, the next tap on a tile would send 3
        // again.
        QCOMPARE(keypad.value(ClassicField::quantity), QString());
    }

    // The workspace and everything under it take the configured language.
    void configuredLanguage()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        // The language must be saved before the workspace is created, as nothing later in this
        // test tells it to read the configuration again.
        storeTerminal(PosTerminal::restaurante, QStringLiteral("en"));
        ClassicWorkspace workspace(sessionAt(office), PosTerminal::restaurante, std::make_shared<ScriptedHost>());
        QVERIFY(waitUntil([&] { return !workspace.state().busy(); }));
        QCOMPARE(workspace.locale().language(), QLocale::English);
        // Qt hands a widget's locale down to its children, and PosText picks its language from the
        // widget it is asked about. Checking the screen therefore covers the way the texts find
        // their language.
        QCOMPARE(workspace.screen()->locale().language(), QLocale::English);
        QCOMPARE(PosText::of(workspace.screen()).locale().languageCode, QStringLiteral("en"));
    }

    // A picture of the workspace with a loaded catalogue and a ticket of several lines, to look at.
    void screenshot()
    {
        TestContext context;
        BackOffice office;
        ImageHost images;
        // The codes, colours and names are read with the same index, so the three lists must keep
        // the same length and order.
        const QStringList codes{"A1", "A2", "A3", "A4", "P1", "P2", "P3"};
        const QList<QColor> colours{QColor(0x2a, 0x7f, 0xb8), QColor(0xe0, 0x8a, 0x1e), QColor(0x3c, 0x9d, 0x5d),
                                    QColor(0x8e, 0x44, 0xad), QColor(0xc0, 0x39, 0x2b), QColor(0x16, 0xa0, 0x85),
                                    QColor(0x7f, 0x8c, 0x8d)};
        QString layout = QStringLiteral("<Familias><Codigo_Familia Codigo=\"10\" Descricao=\"Bebidas\">");
        const QStringList names{"Água 50cl", "Sumo laranja", "Café", "Chá verde", "Bitoque", "Prego", "Sopa"};
        QList<Pairs> catalogue;
        for (int i = 0; i < codes.size(); ++i) {
            // At index 4 the first family is closed and the second opened: A1 to A4 fall under
            // "Bebidas" and P1 to P3 under "Pratos". "Sobremesas", added after the loop, stays
            // empty.
            if (i == 4)
                layout += QStringLiteral("</Codigo_Familia><Codigo_Familia Codigo=\"20\" Descricao=\"Pratos\">");
            layout += QStringLiteral("<Produto Codigo_Produto=\"%1\" Descricao_Produto=\"%2\"/>").arg(codes[i], names[i]);
            const QString path = QStringLiteral("/img/%1.png").arg(codes[i]);
            images.serve(path.toUtf8(), ImageHostReply::image(picture(colours[i], codes[i])));
            catalogue.append({{"Referencia", codes[i]}, {"Imagem", images.url(path).toString()}});
        }
        layout += QStringLiteral("</Codigo_Familia><Codigo_Familia Codigo=\"30\" Descricao=\"Sobremesas\"/></Familias>");

        Till till(office);
        // The catalogue and the opening time are set on the till before install() is called.
        till.catalogue = BackOffice::rowsXml(catalogue);
        // The clock is fixed so that the waiting time looks the same on every run: 754 seconds
        // before 12:41:20 is 12:28:46, a wait of 12 minutes 34 seconds.
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 41, 20));
        context.clock.setLocal(now);
        till.openedAt = now.addSecs(-754).toString(Qt::ISODate);
        till.install();
        office.answer("POS.XML", BackOfficeReply::mobResult(layout));
        auto &ticket = office.model.openTicket(QStringLiteral("0"));
        // Four rows make three lines, because "Bitoque" and "Ovo a cavalo" share the number 2. The
        // totals add up to 2,40 + 1.250,00 + 0 + 2,40 = 1.254,80, the 125480 cents checked below;
        // the dot groups thousands and the comma marks the decimals.
        ticket.lines = {
            {"1", "A1", "Água 50cl", "2", "1,20", {{"Valor_Linha_Total", "2,40"}, {"Valor_Linha", "1,95"}, {"Valor_Imposto", "0,45"}}},
            {"2", "P1", "Bitoque", "1", "1.250,00", {{"Valor_Linha_Total", "1.250,00"}, {"Valor_Linha", "1.016,26"}, {"Valor_Imposto", "233,74"}}},
            {"2", "P1-X", "Ovo a cavalo", "1", "0", {{"Valor_Linha_Total", "0"}}},
            {"3", "A3", "Café", "3", "0,80", {{"Valor_Linha_Total", "2,40"}, {"Valor_Linha", "1,95"}, {"Valor_Imposto", "0,45"}}},
        };

        // The workspace is given only a pointer to the cache, so the cache is declared first and
        // outlives it. It is also set before show(), so the first drawing of the tiles already
        // uses it.
        ProductImageCache cache(std::make_unique<NoImageStore>());
        ClassicWorkspace workspace(sessionAt(office), PosTerminal::restaurante, std::make_shared<ScriptedHost>());
        workspace.setImageCache(&cache);
        workspace.resize(970, 600);
        workspace.show();
        QVERIFY(waitUntil([&] { return !workspace.state().busy(); }));
        QCOMPARE(workspace.state().ticket().lines().size(), 3);
        QCOMPARE(workspace.state().ticket().total(), Money::fromCents(125480));
        workspace.grab(); // the pictures are read when the tiles are first drawn
        // A picture is settled once it is no longer pending, whether it loaded or failed. The test
        // for an empty list is needed because all_of is true when there is nothing to look at.
        QVERIFY(waitUntil([&] {
            const auto pictures = workspace.findChildren<ClassicArticleImage *>();
            return !pictures.isEmpty() && std::all_of(pictures.begin(), pictures.end(), [](auto *picture) {
                return picture->status() != ClassicArticleImage::Status::pending;
            });
        }));
        // Seven pictures are on offer but only four are fetched, as many as the first family has
        // products: those of a family not on show are not read ahead, and none is asked for twice.
        QCOMPARE(images.requests().size(), 4);

        const QString folder = QStringLiteral(VELTARO_SHOTS_DIR);
        QDir().mkpath(folder);
        QVERIFY(workspace.grab().save(folder + QStringLiteral("/classic_workspace.png")));
    }
};

QTEST_MAIN(TstClassicWorkspace)
#include "tst_classic_workspace.moc"
