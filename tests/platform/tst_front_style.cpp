/*
 * Builds styles with FrontStyle::fromText from small palettes and sheets written in the tests, and
 * checks both ways a colour leaves them: put into the sheet's text, and asked for by role as a
 * QColor. Roles that a sheet names and the palette lacks are gathered in unknownRoles rather than
 * stopping the reading. The carried looks are read through FrontStyle::of, which finds them by
 * name among the resources. The last test applies a sheet to real widgets, which is why the
 * program needs a full QApplication.
 */
#include "front_style.h"

#include <QDir>
#include <QLabel>
#include <QTest>

// The fronts' looks: how a palette's colours take the place of their roles in a style sheet, and the looks the
// program carries.
class TstFrontStyle : public QObject
{
    Q_OBJECT
private slots:
    void sheetTakesThePaletteColours_data()
    {
        QTest::addColumn<QByteArray>("palette");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<QStringList>("unknown");
        // "text" is also the beginning of "text-muted", "shade" writes its alpha first, and
        // "named" is a colour word; the rows below rely on these three.
        const QByteArray palette = "{\"text\": \"#112233\", \"text-muted\": \"#445566\", \"shade\": \"#1e000000\","
                                   " \"named\": \"white\"}";
        QTest::newRow("a role") << palette << "QLabel { color: @text; }" << "QLabel { color: #112233; }" << QStringList();
        QTest::newRow("the longest name is the role")
            << palette << "a { color: @text-muted; } b { color: @text; }" << "a { color: #445566; } b { color: #112233; }"
            << QStringList();
        // The palette puts alpha first, while the sheet gets it last and in decimal: #1e000000 has
        // alpha 0x1e, which is 30, over black.
        QTest::newRow("a colour with alpha as sheets read it")
            << palette << "a { background: @shade; }" << "a { background: rgba(0, 0, 0, 30); }" << QStringList();
        // The word is kept and not turned into #ffffff.
        QTest::newRow("an opaque colour stays as written")
            << palette << "a { background: @named; }" << "a { background: white; }" << QStringList();
        // The role occurs twice in the sheet but is listed once.
        QTest::newRow("a role the palette lacks stays and is named")
            << palette << "a { color: @accent; border: 1px solid @accent; }"
            << "a { color: @accent; border: 1px solid @accent; }" << QStringList{"accent"};
        // A space, a digit, a dash or the end of the text after the mark makes no role. In
        // "@@text" the first mark stays and the second begins a role, giving "@#112233"; in
        // "@text@text-muted" the second mark ends the first name.
        QTest::newRow("a mark that names nothing stays as written")
            << palette << "a { x: @ @1 @-a; } b { y: @@text; } c { z: @text@text-muted; } @"
            << "a { x: @ @1 @-a; } b { y: @#112233; } c { z: #112233#445566; } @" << QStringList();
        // A palette that cannot be read has no roles, so the sheet comes back unchanged and its
        // role is reported as unknown.
        QTest::newRow("no palette") << QByteArray("not json") << "a { color: @text; }" << "a { color: @text; }"
                                    << QStringList{"text"};
    }
    void sheetTakesThePaletteColours()
    {
        QFETCH(QByteArray, palette);
        QFETCH(QString, sheet);
        QFETCH(QString, drawn);
        QFETCH(QStringList, unknown);
        const FrontStyle style = FrontStyle::fromText(QStringLiteral("test"), palette, sheet);
        QCOMPARE(style.sheet(), drawn);
        QCOMPARE(style.unknownRoles(), unknown);
    }

    // A palette writes its colours as QColor reads them; anything else is no colour.
    void colourTexts_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("opaque") << "#1f6f8b" << QColor(0x1f, 0x6f, 0x8b);
        // The first pair is the alpha, so 0xc7 goes last in QColor's constructor.
        QTest::newRow("with alpha first") << "#c7ffffff" << QColor(255, 255, 255, 0xc7);
        QTest::newRow("spaces around it") << "  #1f6f8b " << QColor(0x1f, 0x6f, 0x8b);
        QTest::newRow("a name") << "white" << QColor(Qt::white);
        // A default QColor is invalid, and in this table it stands for text that gives no colour.
        QTest::newRow("too short") << "#12" << QColor();
        QTest::newRow("not hexadecimal") << "#12345g" << QColor();
        QTest::newRow("a style sheet's function") << "rgba(255,255,255,0.78)" << QColor();
        QTest::newRow("empty") << "" << QColor();
    }
    void colourTexts()
    {
        QFETCH(QString, written);
        QFETCH(QColor, colour);
        // The text goes between the quotes unescaped, so a row must not hold a quotation mark or a
        // backslash.
        const QByteArray palette = "{\"c\": \"" + written.toUtf8() + "\"}";
        // Announced before fromText, because the warning comes while the palette is read. Qt Test
        // also fails the row if the announced warning never arrives, so the warning itself is
        // being checked.
        if (!colour.isValid())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has no colour for.*c"));
        const FrontStyle style = FrontStyle::fromText(QStringLiteral("test"), palette, {});
        QCOMPARE(style.has(QStringLiteral("c")), colour.isValid());
        if (colour.isValid())
            QCOMPARE(style.colour(QStringLiteral("c")).rgba(), colour.rgba());
    }

    void coloursForPaintingInCode()
    {
        const FrontStyle style = FrontStyle::fromText(
            QStringLiteral("test"),
            "{\"accent\": \"#1f6f5c\", \"shade\": \"#1e000000\", \"glass\": \"#281f6f8b\","
            " \"half\": \"#80000000\", \"broken\": \"#12\"}",
            {});
        QCOMPARE(style.colour(QStringLiteral("accent")), QColor(0x1f, 0x6f, 0x5c));
        QCOMPARE(style.colour(QStringLiteral("shade")), QColor(0, 0, 0, 30));
        // Reads as alpha 0x28 = 40, then 0x1f = 31, 0x6f = 111 and 0x8b = 139.
        QCOMPARE(style.colour(QStringLiteral("glass")), QColor(31, 111, 139, 40));
        QCOMPARE(style.colour(QStringLiteral("half")).alpha(), 128);
        QVERIFY(!style.has(QStringLiteral("broken")));
        // Asking for an unknown role warns and gives an invalid colour; the message has to be
        // announced before the call.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has no role.*missing"));
        QVERIFY(!style.colour(QStringLiteral("missing")).isValid());
    }

    // Every look the program carries reads whole: a palette, and a sheet that names only roles of it.
    void everyFrontReadsWhole_data()
    {
        QTest::addColumn<QString>("front");
        const QStringList sheets = QDir(QStringLiteral(":/assets/styles")).entryList({QStringLiteral("*.qss")});
        // A wrong resource path would give an empty list; it fails here instead of leaving the
        // table without rows.
        QVERIFY(!sheets.isEmpty());
        // Cuts the four characters of ".qss", leaving the name that serves for both the sheet and
        // its palette.
        for (const QString &sheet : sheets)
            QTest::newRow(qPrintable(sheet)) << sheet.chopped(4);
    }
    void everyFrontReadsWhole()
    {
        QFETCH(QString, front);
        // Held by reference and not copied, since the last check compares its address with that of
        // a second call.
        const FrontStyle &style = FrontStyle::of(front);
        QVERIFY(!style.roles().isEmpty());
        QVERIFY(!style.sheet().isEmpty());
        QCOMPARE(style.unknownRoles(), QStringList());
        QVERIFY(QFile::exists(QStringLiteral(":/assets/styles/%1.json").arg(front)));
        // Read once and kept.
        QCOMPARE(&FrontStyle::of(front), &style);
    }

    void aFrontDrawsItsWidgetsBySheet()
    {
        const FrontStyle style = FrontStyle::fromText(QStringLiteral("test"), "{\"danger\": \"#b3261e\"}",
                                                      QStringLiteral("#failure { color: @danger; }"));
        QWidget root;
        auto *failure = new QLabel(QStringLiteral("x"), &root);
        // The sheet's rule selects by object name, so without it the label would keep its default
        // colour.
        failure->setObjectName(QStringLiteral("failure"));
        style.applyTo(&root);
        // The widget is never shown, and Qt would otherwise put off the styling until then; the
        // palette read below would not have the sheet's colour yet.
        failure->ensurePolished();
        QCOMPARE(failure->palette().color(QPalette::WindowText), QColor(0xb3, 0x26, 0x1e));
    }
};

QTEST_MAIN(TstFrontStyle)
#include "tst_front_style.moc"
