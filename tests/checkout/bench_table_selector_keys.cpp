// Event-loop time of a keypad press on the table selector of a terminal with many tables, run by hand (once in the
// suite):
//   QT_QPA_PLATFORM=offscreen build/tests/checkout/bench_table_selector_keys [tables] [presses]
//
// The selector is shown at the program's window size with the given number of tables (1,000 unless given), read
// from the scripted back office with a few of them open. Each press is a click on a digit key, then the delete key,
// of the screen's own keypad; the figure is the time from the click until the event loop has nothing left to do
// for it (the number redrawn and painted). Prints the median and the longest of the presses.
#include "back_office.h"
#include "classic_terminal_selector_screen.h"
#include "payment_fixture.h"
#include "test_context.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace PaymentFixture;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int tables = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000;
    const int presses = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 50;
    TestContext context;
    BackOffice office;
    QList<QList<QPair<QString, QString>>> tableRows, openRows;
    for (int i = 0; i < tables; ++i)
        tableRows.append({{QStringLiteral("Mesa"), QString::number(i)}});
    for (int i = 0; i < tables; i += 7)
        openRows.append({{"Talao", QStringLiteral("T%1").arg(i)}, {"Mesa", QString::number(i)},
                         {"Tipo_Documento", "FS"}, {"Data_Talao", "2026-01-02T10:00:00"}, {"Total", "12,5"}});
    office.answer(QStringLiteral("POS.Tables"), BackOfficeReply::mobResult(BackOffice::rowsXml(tableRows)));
    office.answer(QStringLiteral("POS.Get"), BackOfficeReply::mobResult(BackOffice::rowsXml(openRows)));

    ClassicTerminalSelectorScreen screen(sessionAt(office), PosTerminal::restaurante, "", "FS", tables);
    screen.resize(1280, 800);
    screen.show();
    QElapsedTimer wait;
    wait.start();
    while (screen.state().loading && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (screen.state().loading)
        qFatal("the tables were not read");
    QCoreApplication::processEvents();

    const auto key = [&](const QString &label) {
        return screen.findChild<QPushButton *>(
            QStringLiteral("table-selector-key-%1").arg(ClassicTerminalSelectorState::keys.indexOf(label)));
    };
    std::vector<double> figures;
    for (int i = 0; i < presses; ++i) {
        QPushButton *button = key(i % 2 ? QStringLiteral("\u232B") : QString::number(i / 2 % 10));
        if (!button)
            qFatal("no key for press %d", i);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        figures.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(figures.begin(), figures.end());
    std::printf("%d tables, %d presses: median %.2f ms, longest %.2f ms\n", tables, presses,
                figures[figures.size() / 2], figures.back());
    return 0;
}
