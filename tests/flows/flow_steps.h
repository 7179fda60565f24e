#pragma once

// The steps the roads share, each as an operator takes it on screen.

#include "flow_back_office.h"
#include "program_under_test.h"

#include "classic_text_box.h"
#include "touch_input.h"
#include "widget_actions.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>

namespace Flows {


// The text a box of the classic screens shows (its accessible name may be a label instead).
inline QString boxText(const QString &name)
{
    for (QWidget *widget : shownNamed(name))
        if (auto *box = dynamic_cast<ClassicTextBox *>(widget))
            return box->text();
    return {};
}

// The text of every ticket line the sale screen shows, top to bottom, as a screen reader reads its rows.
inline QStringList ticketLines()
{
    return rowNames(shown<QAbstractItemView>(QStringLiteral("ticket-lines")));
}

// Types the text into the field of that name once it is on screen.
inline void type(const QString &field, const QString &text)
{
    auto *edit = await<QLineEdit>(field);
    QVERIFY2(edit, qPrintable(QStringLiteral("no field ") + field + u' ' + onScreen()));
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Opens the list of a combo box with a tap and taps the entry of that text.
inline bool choose(const QString &name, const QString &entry)
{
    auto *combo = await<QComboBox>(name);
    if (!combo)
        return false;
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView *list = combo->view();
    if (!waitUntil([list] { return list->isVisible(); }))
        return false;
    const int row = combo->findText(entry);
    if (row < 0)
        return false;
    const QRect place = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
    return waitUntil([combo, entry] { return combo->currentText() == entry; });
}

inline QString trace(const FlowBackOffice &day)
{
    return CloseFixture::trace(day.office).join(u' ');
}

// The program started, the operator signed in, the front's screen up.
inline bool signedInTo(ProgramUnderTest &program, const QString &screen)
{
    if (!program.start())
        return false;
    program.logIn();
    return await(screen, 20s) != nullptr;
}

inline bool signedIn(ProgramUnderTest &program, const FlowBackOffice &)
{
    return signedInTo(program, QStringLiteral("classic-pos-screen"));
}

// Signed in to the sale screen, in a window of `size` (a terminal's screen).
inline bool signedInAt(ProgramUnderTest &program, const FlowBackOffice &day, const QSize &size)
{
    if (!signedIn(program, day))
        return false;
    program.window().resize(size);
    return waitUntil([&] { return program.window().size() == size; });
}

// The login is the one page of the window and no dialog is left over it.
inline bool onlyTheLogin(const ProgramUnderTest &program)
{
    const QList<QWidget *> pages = program.window().centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    const bool onePage = std::count_if(pages.begin(), pages.end(), [](QWidget *page) {
                             return !page->objectName().startsWith(u"qt_");
                         }) == 1;
    bool dialogs = false;
    for (QWidget *top : QApplication::topLevelWidgets())
        dialogs = dialogs || (top->isVisible() && top != &program.window());
    return onePage && !dialogs && shown(QStringLiteral("login-screen"));
}

// The mark of a ticket line tapped and not yet read back from the server, as a screen reader reads it.
inline QString waitingMark()
{
    return QStringLiteral(", ") + PosText::current().ui(QStringLiteral("lineAwaitingServer"));
}

// Taps the article cells, each once, and waits for as many lines on the ticket as the server has them.
inline bool addArticles(const QList<int> &cells)
{
    const qsizetype before = ticketLines().size();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (!press(QStringLiteral("article-cell-%1").arg(cells[i])))
            return false;
        if (!waitUntil([&] {
                const QStringList lines = ticketLines();
                return lines.size() > before + i
                    && std::none_of(lines.begin(), lines.end(), [](const QString &line) { return line.endsWith(waitingMark()); });
            }))
            return false;
    }
    return true;
}

// Prints from the preview and gives what the printer received once it was closed; the preview closes.
inline QByteArray printFromPreview(ProgramUnderTest &program)
{
    const qsizetype before = program.printer.connections().size();
    const QString snackBefore = snackText();
    if (!press(QStringLiteral("preview-print")))
        return {};

    waitUntil([&] {
        return (program.printer.connections().size() > before && program.printer.connections().last().closed)
               || (!snackText().isEmpty() && snackText() != snackBefore);
    });
    if (program.printer.connections().size() != before + 1) {
        picture(QStringLiteral("print-failed"));
        qWarning() << "nothing printed:" << program.printer.connections().size() << onScreen();
        return {};
    }
    return program.printer.connections().last().received;
}

// The receipt of document `numero` of `total`: its title, total, ATCUD, QR payload and the cut after them.
inline void checkReceipt(const QByteArray &bytes, const QString &numero, const QString &total)
{
    const EscPosTicket printed = receipt(bytes);
    QVERIFY2(printed.error.isEmpty(), qPrintable(printed.error));
    const QStringList lines = printed.texts();
    const QString text = lines.join(u'\n');
    QVERIFY2(lines.contains(QStringLiteral("FATURA SIMPLIFICADA")), qPrintable(text));
    QVERIFY2(lines.contains(QStringLiteral("Documento: TK A/") + numero), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ATCUD: JFXK-") + numero), qPrintable(text));
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [&](const QString &line) {
                             const QString shown = line.simplified();
                             return shown == QStringLiteral("TOTAL ") + total + QStringLiteral(" EUR");
                         }),
             qPrintable(text));
    const auto codes = printed.ofKind(EscPosItem::Kind::qrCode);
    QCOMPARE(codes.size(), 1);
    QCOMPARE(QString::fromLatin1(codes.first().data), FlowBackOffice::qrPayload(numero));
    QVERIFY(printed.indexOf(EscPosItem::Kind::cut) > printed.indexOf(EscPosItem::Kind::qrCode));
}

// The payment screen lists the series of the `reads`-th look-up of them, and no longer greys them.
inline bool seriesListed(const FlowBackOffice &day, int reads)
{
    return waitUntil([&] {
        QWidget *series = shown(QStringLiteral("payment-series"));
        return day.requests(QStringLiteral("Lookup.DocumentSeries")).size() >= reads && series && series->isEnabled();
    });
}

// Taps the option of that text in the choice dialog on screen (the Others menu), once it is up.
inline bool pressChoice(const QString &caption)
{
    if (!await(QStringLiteral("choose-option-0")))
        return false;
    for (int i = 0; auto *option = shown<QAbstractButton>(QStringLiteral("choose-option-%1").arg(i)); ++i)
        if (option->text() == caption)
            return press(option->objectName());
    return false;
}

inline bool backAtAnEmptySale()
{
    return waitUntil([] {
        return !shown(QStringLiteral("invoice-preview")) && shown(QStringLiteral("classic-pos-screen"))
               && ticketLines().isEmpty();
    });
}


// Of `keys` shown on `top`: those less than 44 x 44 px (when `sizes` says so), and the pairs that touch.
inline QStringList crampedKeys(QWidget *top, const QList<QWidget *> &keys, bool sizes = true)
{
    QStringList out;
    const auto name = [](QWidget *key) {
        if (!key->objectName().isEmpty())
            return key->objectName();
        auto *button = qobject_cast<QAbstractButton *>(key);
        return button ? button->text() : QString();
    };
    for (QWidget *key : keys)
        if (sizes && (key->width() < TouchInput::minimumKeySize || key->height() < TouchInput::minimumKeySize))
            out << QStringLiteral("%1 %2x%3").arg(name(key)).arg(key->width()).arg(key->height());
    for (qsizetype i = 0; i < keys.size(); ++i)
        for (qsizetype j = i + 1; j < keys.size(); ++j) {
            const QRect a(keys[i]->mapTo(top, QPoint()), keys[i]->size());
            const QRect b(keys[j]->mapTo(top, QPoint()), keys[j]->size());
            if (a.adjusted(-1, -1, 1, 1).intersects(b) && !keys[i]->isAncestorOf(keys[j]))
                out << name(keys[i]) + u'~' + name(keys[j]);
        }
    return out;
}

// Taps the number field of that name, so that its number pad opens, and then the keys written in `keys` on the pad:
// a digit, "," the comma, "<" erase, "C" clear, "=" OK.
inline bool tapOnPad(const QString &field, const QString &keys)
{
    if (!press(field) || !await(QStringLiteral("number-pad")))
        return false;
    for (const QChar key : keys) {
        const QString name = key.isDigit() ? QString(key)
                             : key == u','  ? QStringLiteral("comma")
                             : key == u'<'  ? QStringLiteral("erase")
                             : key == u'C'  ? QStringLiteral("clear")
                                            : QStringLiteral("ok");
        if (!press(QStringLiteral("number-pad-") + name))
            return false;
    }
    return true;
}

// A picture of the screen as the operator sees it: the window with the dialogs and the number pad over it, where
// they stand, in the folder VELTARO_SHOTS names, when it is set.
inline void screenPicture(QWidget &window, const QString &name)
{
    if (!qEnvironmentVariableIsSet("VELTARO_SHOTS"))
        return;
    // A window stands over the one it belongs to: the pad over its dialog, the dialog over the main window.
    const auto depth = [](const QWidget *top) {
        int n = 0;
        for (const QWidget *w = top->parentWidget(); w; w = w->window()->parentWidget())
            ++n;
        return n;
    };
    QList<QWidget *> over;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != &window)
            over << top;
    std::stable_sort(over.begin(), over.end(), [&](QWidget *a, QWidget *b) { return depth(a) < depth(b); });
    QPixmap screen = window.grab();
    QPainter painter(&screen);
    for (QWidget *top : over)
        painter.drawPixmap(top->geometry().topLeft() - window.geometry().topLeft(), top->grab());
    painter.end();
    screen.save(qEnvironmentVariable("VELTARO_SHOTS") + u'/' + name + QStringLiteral(".png"));
}

// The keys on screen that a finger cannot press: any shown key of the window or of a dialog over it, outside the
// scaled canvas of the classic screens, that is less than 44 x 44 px, or that touches a neighbour.
inline QStringList smallKeys()
{
    QStringList out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QList<QWidget *> keys;
        for (auto *key : top->findChildren<QAbstractButton *>()) {
            // A dialog or the number pad over the window is a window of its own, walked by itself.
            if (!key->isVisible() || key->width() <= 0 || key->window() != top)
                continue;
            bool onCanvas = false;
            for (QWidget *w = key->parentWidget(); w && !onCanvas; w = w->parentWidget())
                onCanvas = w->property(TouchInput::designCanvasProperty).toBool() || qobject_cast<QTabBar *>(w)
                           || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
                           || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QScrollBar *>(w);
            if (!onCanvas)
                keys << key;
        }
        out += crampedKeys(top, keys);
    }
    return out;
}

// A key of a classic screen's scaled canvas: a key, or a text that takes a tap (a field's label and value, the
// customer's box).
inline bool canvasKey(QWidget *child)
{
    auto *text = qobject_cast<ClassicTextBox *>(child);
    return qobject_cast<QAbstractButton *>(child) || (text && text->hasTap());
}

// The keys of a classic screen's scaled canvas that a finger cannot press: its shown keys, any less than 44 x 44 px
// (when `sizes` says so) or touching a neighbour.
inline QStringList smallCanvasKeys(QWidget *canvas, bool sizes = true)
{
    QList<QWidget *> keys;
    for (auto *child : canvas->findChildren<QWidget *>())
        if (child->isVisible() && child->width() > 0 && canvasKey(child))
            keys << child;
    return crampedKeys(canvas, keys, sizes);
}

// The same for every place of a classic screen's canvas that a finger taps: its keys as `smallCanvasKeys` walks
// them, its shown text fields and drop-downs, and the named `others` (decorations drawn as keys), all together, so
// that a field touching a key counts too.
inline QStringList smallCanvasControls(QWidget *canvas, bool sizes = true, const QStringList &others = {})
{
    QList<QWidget *> controls;
    for (auto *child : canvas->findChildren<QWidget *>()) {
        if (!child->isVisible() || child->width() <= 0)
            continue;
        bool inside = false; // the line edit of an editable drop-down is a part of it
        for (QWidget *w = child->parentWidget(); w && w != canvas && !inside; w = w->parentWidget())
            inside = qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
        if (!inside
            && (canvasKey(child) || qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child)
                || qobject_cast<QAbstractSpinBox *>(child) || others.contains(child->objectName())))
            controls << child;
    }
    return crampedKeys(canvas, controls, sizes);
}

// What is wrong with the number pad on screen, pictured as `name`: it must lie inside the window and clear of the
// field it edits, and every key on screen must be a finger's. Empty when nothing is.
inline QString padFault(QWidget &window, const QString &field, const QString &name)
{
    QWidget *pad = shown(QStringLiteral("number-pad"));
    QWidget *edited = shown(field);
    if (!pad || !edited)
        return QStringLiteral("no pad on ") + field;
    screenPicture(window, name);
    if (!window.geometry().contains(pad->geometry()))
        return QStringLiteral("the pad leaves the window");
    if (pad->geometry().intersects(QRect(edited->mapToGlobal(QPoint()), edited->size())))
        return QStringLiteral("the pad covers its field");
    return smallKeys().join(QStringLiteral(", "));
}


} // namespace Flows
