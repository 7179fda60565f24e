#pragma once

#include "classic_brand.h"
#include "classic_catalog.h"
#include "classic_ticket_panel.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class ClassicKeypad;

// Everything the workspace hands the classic sale screen on each rebuild, in the order the workspace fills it.
// The screen holds no business logic: every action goes back through the callbacks.
struct ClassicPosInputs
{
    using Insert = std::function<void(const ClassicArticle &article, ClassicKeypad &keypad, const QString &position)>;
    using Action = std::function<void(const QString &command, ClassicKeypad &keypad, const QString &position)>;
    using Category = std::function<void(const QString &code)>;
    using PositionSubmitted = std::function<void(const QString &position)>;

    ClassicArticles articles;             // of the chosen category
    ClassicCategories categories;         // all of them
    QPointer<ClassicTicketPanel> ticketPanel; // owned by the workspace
    // The lines of the position tapped and not yet read back from the server: shown after the ticket's, never sent
    // nor closed.
    QList<ClassicTicketLine> waitingLines;
    QString imageScope;                   // session `caminho`, "|" and `empresa`
    QString activePosition;               // "" when none
    QString user;
    QString customerTaxId;
    QString customerName;
    bool busy = false;
    bool isMesaZero = false;
    bool entryOnly = false;
    QString positionCaption = QStringLiteral("Posição"); // "Comanda" on command-card terminals
    std::function<void()> onChoosePosition;              // table terminals only
    std::function<void()> onEditVat;                     // not on entry-only terminals
    QString mode = QStringLiteral("I");                  // "I" insert, "E" delete
    QString positionText = QStringLiteral("00");
    std::optional<QString> statusMessage;
    std::optional<QDateTime> waitingSince;
    std::optional<QDateTime> accessTime;
    ClassicBrand brand = ClassicBrand::kestrix;
    Insert onInsert;
    Action onAction;
    Category onCategory;
    PositionSubmitted onPositionSubmitted; // absent on table-zero terminals

    static inline const QString commandCaption = QStringLiteral("Comanda");
};
