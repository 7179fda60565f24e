// The program's font: Roboto in both faces the screens use (Regular and Medium), from the system where it has the
// face, else from the program's own copy. Run once with the machine's fonts and once each with a font setup that
// lacks Roboto altogether or has only its Regular face (VELTARO_SYSTEM_ROBOTO names the faces the setup has).
#include "program.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TstProgramFonts : public QObject
{
    Q_OBJECT
private slots:
    void theSystemsFacesAreUsedAndOnlyTheMissingOnesAreGiven()
    {
        const QStringList program{u"Regular"_s, u"Medium"_s};
        const QStringList system = qEnvironmentVariable("VELTARO_SYSTEM_ROBOTO").split(u',', Qt::SkipEmptyParts);
        // The setup is the one this run is meant for.
        QStringList installed;
        for (const QString &style : program)
            if (QFontDatabase::styles(u"Roboto"_s).contains(style))
                installed << style;
        QCOMPARE(installed, system);

        QStringList missing;
        for (const QString &style : program)
            if (!system.contains(style))
                missing << style;
        QCOMPARE(Program::useProgramFonts(), missing);

        // Either way every widget writes in Roboto, in both faces.
        QCOMPARE(QApplication::font().family(), u"Roboto"_s);
        QFont regular(u"Roboto"_s);
        QFont medium(u"Roboto"_s);
        medium.setWeight(QFont::Medium);
        QCOMPARE(QFontInfo(regular).family(), u"Roboto"_s);
        QCOMPARE(QFontInfo(regular).styleName(), u"Regular"_s);
        QCOMPARE(QFontInfo(medium).family(), u"Roboto"_s);
        QCOMPARE(QFontInfo(medium).styleName(), u"Medium"_s);
        QCOMPARE(QFontInfo(medium).weight(), int(QFont::Medium));
    }
};

QTEST_MAIN(TstProgramFonts)
#include "tst_program_fonts.moc"
