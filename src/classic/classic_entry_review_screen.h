#pragma once

#include "classic_brand.h"
#include "classic_ticket_panel.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class Navigator;

// What an entry-only terminal has just registered: a header band with the brand, the title ("Mesa 12 · Entrada
// registada", "Comanda" on command-card terminals) and the operator, the committed lines, and one key, "Nova
// entrada", that closes the page. A view only: it holds no state and gives no result.
class ClassicEntryReviewScreen : public QWidget
{
    Q_OBJECT
public:
    // `onDone` runs when the key is tapped (the page's way back).
    ClassicEntryReviewScreen(QString table, QString user, bool isCard, QList<ClassicTicketLine> lines,
                             ClassicBrand brand, std::function<void()> onDone = {}, QWidget *parent = nullptr);

    // The title as the header shows it.
    static QString title(const QString &table, bool isCard);

    // Pushes the page on `navigator` (the application's when none) and ends when it is gone.
    static QCoro::Task<void> open(Navigator *navigator, QString table, QString user, bool isCard,
                                  QList<ClassicTicketLine> lines, ClassicBrand brand);
};
