/*
 * Shows the candidate tickets as tick boxes in a scrolling area of fixed size and keeps the ticked
 * ones in `_selection`. A box's toggled signal goes to toggle, which updates the list and calls
 * _redraw; that gives the confirm key its tap or takes it away. The confirm key accepts the dialog
 * and the cancel key rejects it, so the caller can read selection() after an accept.
 */
#include "classic_join_tables_dialog.h"

#include "front_style.h"
#include "pos_money.h"
#include "pos_text.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

_ClassicJoinTablesDialog::_ClassicJoinTablesDialog(ClassicPosRepository::Rows candidates, QWidget *parent)
    : ClassicDialogFrame(PosText::of(parent).ui(QStringLiteral("joinTables")), parent)
{
    setObjectName(QStringLiteral("join-tables-dialog"));
    const PosText text = PosText::of(parent);
    auto *content = new QScrollArea;
    content->setObjectName(QStringLiteral("join-tables-content"));
    content->setFixedSize(contentWidth, contentHeight);
    content->setWidgetResizable(true);
    content->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget;
    FrontStyle::of(QStringLiteral("checkout")).applyTo(rows);
    auto *column = new QVBoxLayout(rows);
    column->setSpacing(4);
    if (candidates.isEmpty()) {
        auto *none = new QLabel(text.ui(QStringLiteral("noTablesToJoin")));
        none->setTextFormat(Qt::PlainText);
        none->setObjectName(QStringLiteral("join-tables-none"));
        column->addWidget(none);
    }
    for (const ClassicPosRepository::Row &row : candidates) {
        const QString talao = row.value(QStringLiteral("Talao"));
        Money total;
        // The first of these columns that the row has wins, even if its value is empty: a row with
        // both "Valor_Total" and "Valor" shows "Valor_Total". A row with none of them keeps the
        // default Money.
        for (const char *name : {"Total", "Valor_Total", "Valor"}) {
            if (row.contains(QLatin1String(name))) {
                total = Money::parsePlain(row.value(QLatin1String(name)));
                break;
            }
        }
        const QString amount = total.text();
        auto *box = new QCheckBox(text.ui(QStringLiteral("table")) + u' ' + row.value(QStringLiteral("Mesa")) + u'\n'
                                  + amount);
        box->setObjectName(QStringLiteral("join-table-") + talao);
        box->setProperty("role", QStringLiteral("join-table"));
        connect(box, &QCheckBox::toggled, this, [this, talao](bool ticked) { toggle(talao, ticked); });
        column->addWidget(box);
        _boxes << box;
    }
    column->addStretch(1);
    content->setWidget(rows);
    body()->addWidget(content);

    auto *cancel = addButton(QStringLiteral("join-tables-cancel"), text.ui(QStringLiteral("cancel")),
                             QString::fromLatin1(plainSprite));
    setButtonTap(cancel, [this] { reject(); }, QString::fromLatin1(plainSprite));
    _join = addButton(QStringLiteral("join-tables-confirm"), text.ui(QStringLiteral("joinTables")),
                      QString::fromLatin1(mainSprite));
    _redraw();
}

void _ClassicJoinTablesDialog::toggle(const QString &talao, bool ticked)
{
    // Removing before appending keeps a ticket from appearing twice and puts a re-ticked one last:
    // ticking A, ticking B, unticking A and ticking it again leaves B, A.
    _selection.removeAll(talao);
    if (ticked)
        _selection << talao;
    _redraw();
}

void _ClassicJoinTablesDialog::_redraw()
{
    // The tap stays empty while nothing is ticked, so the confirm key cannot accept an empty
    // selection.
    ClassicButton::Tap tap;
    if (!_selection.isEmpty())
        tap = [this] { accept(); };
    setButtonTap(_join, tap, QString::fromLatin1(mainSprite));
}
