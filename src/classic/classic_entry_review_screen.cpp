/*
 * Builds a page from data handed to it once: a header band, a scrolling list with one row per
 * line, and a footer with a single button. The constructor does all the drawing and passes onDone
 * to that button. open() is the usual way in: it finds a navigator, gives the page a callback that
 * pops it, and suspends until the page is gone, so the caller's next step runs after the operator
 * has left.
 */
#include "classic_entry_review_screen.h"

#include "app_context.h"
#include "classic_brand_header.h"
#include "classic_button.h"
#include "front_style.h"
#include "page_answer.h"
#include "navigator.h"
#include "pos_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QColor colour(const QString &role)
{
    return FrontStyle::of(QStringLiteral("classic")).colour(role);
}
const QString greySmallSprite = QStringLiteral("pos_botoes_cinza_peq.png");
const QString font = QStringLiteral("Arial");

// Shared by the header and the rows. The size is in pixels, not points, so it fits the fixed pixel
// heights around it whatever the screen's DPI.
QLabel *label(const QString &text, const QString &name, int pixelSize, bool bold, QWidget *parent)
{
    auto *shown = new QLabel(text, parent);
    // Descriptions and details are data, so characters such as "<" must be shown as they are and
    // not read as markup.
    shown->setTextFormat(Qt::PlainText);
    shown->setObjectName(name);
    QFont face(font);
    face.setPixelSize(pixelSize);
    face.setBold(bold);
    shown->setFont(face);
    return shown;
}

QWidget *lineRow(const ClassicTicketLine &line, int index, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The index counts from 0 and makes each row's object name distinct: the first is
    // "entry-line-0". The labels inside carry the same names in every row, so look them up through
    // their row.
    row->setObjectName(QStringLiteral("entry-line-%1").arg(index));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    auto *quantity = label(line.quantity, QStringLiteral("entry-line-quantity"), 18, true, row);
    // A minimum width lines up the descriptions of rows with short quantities, while a longer
    // quantity can still widen its column.
    quantity->setMinimumWidth(48);
    layout->addWidget(quantity, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(line.description, QStringLiteral("entry-line-description"), 18, false, row));
    // Details of blanks alone add no label, so such a row keeps the height of its description.
    if (!line.details.trimmed().isEmpty()) {
        auto *details = label(line.details, QStringLiteral("entry-line-details"), 14, false, row);
        // QLabel draws its text in the WindowText role; the palette is copied, changed and set
        // back because palette() gives a read-only reference.
        QPalette detailsColours = details->palette();
        detailsColours.setColor(QPalette::WindowText, colour(QStringLiteral("details")));
        details->setPalette(detailsColours);
        texts->addWidget(details);
    }
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

// Joins translated words around the table: for table "12" and isCard false it gives the "table"
// word, " 12 · " and the "entryRegistered" words.
QString ClassicEntryReviewScreen::title(const QString &table, bool isCard)
{
    const PosText text = PosText::current();
    return text.ui(isCard ? QStringLiteral("command") : QStringLiteral("table")) + u' ' + table + QStringLiteral(" · ")
           + text.ui(QStringLiteral("entryRegistered"));
}

ClassicEntryReviewScreen::ClassicEntryReviewScreen(QString table, QString user, bool isCard,
                                                   QList<ClassicTicketLine> lines, ClassicBrand brand,
                                                   std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("entry-review"));
    // A plain widget does not paint its palette's Window colour by itself; without this the
    // surface colour set below would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour(QStringLiteral("surface")));
    setPalette(colours);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("entry-review-header"));
    band->setAutoFillBackground(true);
    QPalette bandColours = band->palette();
    bandColours.setColor(QPalette::Window, colour(QStringLiteral("band"))); // the classic theme's grey
    band->setPalette(bandColours);
    band->setFixedHeight(78);
    auto *header = new QHBoxLayout(band);
    header->setContentsMargins(10, 4, 16, 4);
    auto *mark = new ClassicBrandHeader(brand, colour(QStringLiteral("band")), band);
    mark->setObjectName(QStringLiteral("entry-review-brand"));
    mark->setFixedSize(255, 70);
    header->addWidget(mark);
    // The title takes the stretch, which keeps the user's name at the right end of the band.
    header->addWidget(label(title(table, isCard), QStringLiteral("entry-review-title"), 22, true, band), 1);
    header->addWidget(label(user, QStringLiteral("entry-review-user"), 16, false, band));
    page->addWidget(band);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the width of the scroll area; otherwise it would stay at its own size
    // hint.
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("entry-review-lines"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < lines.size(); ++i) {
        // A rule is drawn before each row but the first, so three lines get two rules, and one
        // line or an empty list gets none.
        if (i > 0) {
            auto *rule = new QFrame(list);
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette ruleColours = rule->palette();
            ruleColours.setColor(QPalette::Window, colour(QStringLiteral("rule")));
            rule->setPalette(ruleColours);
            rows->addWidget(rule);
        }
        rows->addWidget(lineRow(lines.at(i), i, list));
    }
    // Takes the spare height below a short list, so the rows stay at the top instead of spreading
    // out.
    rows->addStretch(1);
    scroll->setWidget(list);
    page->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 16);
    footer->addStretch(1);
    auto *again = new ClassicButton(PosText::current().ui(QStringLiteral("newEntry")), greySmallSprite,
                                    std::move(onDone), false, 16, this);
    again->setObjectName(QStringLiteral("entry-review-new"));
    again->setFixedSize(180, 56);
    footer->addWidget(again);
    page->addLayout(footer);
}

// The parameters are taken by value because a coroutine's frame keeps its own copies, while
// references could dangle once it suspends.
QCoro::Task<void> ClassicEntryReviewScreen::open(Navigator *navigator, QString table, QString user, bool isCard,
                                                 QList<ClassicTicketLine> lines, ClassicBrand brand)
{
    if (!navigator)
        navigator = AppContext::instance().navigator;
    // With no navigator at all the task ends at once without showing a page, and the caller
    // carries on as if it had been closed.
    if (!navigator)
        co_return;
    // Captures only the pointer, so the navigator must outlive the page. The canPop check keeps a
    // tap from popping when there is nothing to go back to.
    const auto done = [navigator] {
        if (navigator->canPop())
            navigator->pop();
    };
    auto *page = new ClassicEntryReviewScreen(std::move(table), std::move(user), isCard, std::move(lines), brand, done);
    auto shown = pushUntilGone(navigator, page, QStringLiteral("entry-review"));
    co_await shown;
}
