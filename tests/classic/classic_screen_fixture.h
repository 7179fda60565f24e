/*
 * Supplies the inputs a classic sale screen is run with and records what comes back through their
 * callbacks. The texts, flags and set of callbacks depend on the terminal name; each callback
 * writes into the recorder's own fields, which add up across calls, apart from the last quantity.
 * Two builders make numbered categories and articles to show.
 */
#pragma once

#include "classic_keypad.h"
#include "classic_pos_inputs.h"

#include <QStringList>

// What a classic sale screen handed on, and the inputs the workspace gives each terminal kind.
struct ScreenRecorder
{
    QStringList actions;    // command words, each with the position text it came with after a "@"
    QStringList inserts;    // article codes
    QStringList categories; // category codes
    QStringList submitted;  // submitted command numbers
    int choosePosition = 0;
    int editVat = 0;
    QString quantityAtInsert;

    // The callbacks capture this, so the recorder must outlive the returned inputs and stay at the
    // same address.
    ClassicPosInputs inputsFor(const QString &terminal)
    {
        ClassicPosInputs in;
        in.user = QStringLiteral("  Ana Lopes ");
        in.customerTaxId = QStringLiteral("123456789");
        in.customerName = QStringLiteral("Café Central, Lda");
        const bool card = terminal == u"balcao" || terminal == u"varejo";
        in.isMesaZero = terminal == u"mesaZero";
        in.entryOnly = terminal == u"restaurante2" || terminal == u"varejo";
        in.positionCaption = card ? QStringLiteral("Comanda") : QStringLiteral("Posição");
        // The card terminals start with a null position, although their position text is 00.
        in.activePosition = in.isMesaZero ? QStringLiteral("0") : card ? QString() : QStringLiteral("0");
        in.positionText = in.isMesaZero ? QStringLiteral("0") : QStringLiteral("00");
        // Callbacks that don't apply stay unset: varejo gets neither this one nor onEditVat,
        // balcao only onEditVat, restaurante2 only this one.
        if (!in.isMesaZero && !card)
            in.onChoosePosition = [this] { ++choosePosition; };
        if (!in.entryOnly)
            in.onEditVat = [this] { ++editVat; };
        in.onInsert = [this](const ClassicArticle &article, ClassicKeypad &keypad, const QString &) {
            inserts << article.code;
            // Read during the call, so later keypad changes don't alter it; the next insert
            // overwrites it.
            quantityAtInsert = keypad.value(ClassicField::quantity);
        };
        in.onAction = [this](const QString &command, ClassicKeypad &, const QString &position) {
            actions << command + u'@' + position;
        };
        in.onCategory = [this](const QString &code) { categories << code; };
        if (!in.isMesaZero)
            in.onPositionSubmitted = [this](const QString &position) { submitted << position; };
        return in;
    }
};

inline ClassicCategories someCategories(int count)
{
    ClassicCategories list;
    for (int i = 1; i <= count; ++i)
        list << ClassicCategory{QStringLiteral("c%1").arg(i), QStringLiteral("Família %1").arg(i)};
    return list;
}

// By default the articles fall under c1, the first code someCategories gives; a count of 0 gives
// an empty list.
inline ClassicArticles someArticles(int count, const QString &category = QStringLiteral("c1"))
{
    ClassicArticles list;
    for (int i = 1; i <= count; ++i)
        list << ClassicArticle{QStringLiteral("a%1").arg(i), QStringLiteral("Artigo %1").arg(i), category, std::nullopt};
    return list;
}
