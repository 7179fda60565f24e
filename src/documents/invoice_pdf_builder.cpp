#include "invoice_pdf_builder.h"

#include "app_context.h"
#include "asset_source.h"
#include "pos_error.h"
#include "pos_invoice_paper.h"
#include "pos_paper_layout.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cmath>

using Role = PosPaperRole;

namespace {

constexpr qreal pointsPerMillimetre = 72.0 / 25.4;
// The widest page still laid out in the compact form: the 58 mm page is, the 80 mm page is not.
constexpr qreal compactWidthLimit = 165.5748031496063;
constexpr qreal compactSideMargin = 10;
constexpr qreal wideSideMargin = 14;
constexpr qreal verticalMargin = 14;
// Device resolution of the writer: fine enough that text is placed at its exact size.
constexpr int resolution = 1200;
// The tallest page the usual viewers open (200 inches); a longer document goes on over further pages.
constexpr qreal tallestPage = 14400;

// Type sizes in points: body, small, tiny, title by form; the first header line is the title less 2, the total
// the title less 1.
struct TypeSizes
{
    qreal body;
    qreal small;
    qreal tiny;
    qreal title;
};
constexpr TypeSizes wideSizes{8.8, 7.6, 6.2, 15};
constexpr TypeSizes compactSizes{7.8, 6.8, 5.6, 13.5};

// A face read from the assets, registered for this build only.
class LoadedFont
{
public:
    LoadedFont(const QByteArray &bytes, const QString &path) : _id(QFontDatabase::addApplicationFontFromData(bytes))
    {
        if (_id < 0)
            throw StateError(QStringLiteral("Não foi possível ler a fonte %1.").arg(path));
        const QStringList families = QFontDatabase::applicationFontFamilies(_id);
        if (families.isEmpty())
            throw StateError(QStringLiteral("Não foi possível ler a fonte %1.").arg(path));
        // The most specific name the face registered ("Roboto Medium" before "Roboto").
        _family = families.last();
    }
    ~LoadedFont()
    {
        if (_id >= 0)
            QFontDatabase::removeApplicationFont(_id);
    }
    LoadedFont(const LoadedFont &) = delete;
    LoadedFont &operator=(const LoadedFont &) = delete;

    QFont font(qreal points, QFont::Weight weight) const
    {
        QFont font(_family);
        font.setPointSizeF(points);
        font.setWeight(weight);
        font.setKerning(true);
        // Any letter spacing keeps the shaper from joining letters into ligatures, so the text of the file reads
        // back as it was written ("fi", not "ﬁ"); this one is a fraction of a device pixel.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
        return font;
    }

private:
    int _id = -1;
    QString _family;
};

PosPaperStyle pdfStyle(bool compact, const LoadedFont &regular, const LoadedFont &bold)
{
    const TypeSizes &sizes = compact ? compactSizes : wideSizes;
    PosPaperStyle style;
    style.medium = PosPaperStyle::Medium::pdf;
    style.unit = resolution / 72.0;
    const auto set = [&style](Role role, const LoadedFont &face, QFont::Weight weight, qreal size) {
        style[role] = {face.font(size, weight), size, 0};
    };
    set(Role::firstHeader, bold, QFont::Medium, sizes.title - 2);
    set(Role::small, regular, QFont::Normal, sizes.small);
    set(Role::smallStrong, regular, QFont::Normal, sizes.small);
    set(Role::smallBold, bold, QFont::Medium, sizes.small);
    // No italic face is embedded: italic lines are set in the regular face.
    set(Role::smallItalic, regular, QFont::Normal, sizes.small);
    set(Role::secondTitle, bold, QFont::Medium, sizes.small);
    set(Role::body, regular, QFont::Normal, sizes.body);
    set(Role::bold, bold, QFont::Medium, sizes.body);
    set(Role::title, bold, QFont::Medium, sizes.title);
    set(Role::total, bold, QFont::Medium, sizes.title - 1);
    set(Role::tiny, regular, QFont::Normal, sizes.tiny);
    style.line = 0.8;
    style.thinLine = 0.45;
    style.thinLineSpace = 0;
    style.qrSide = compact ? 108 : 130;
    style.qrMinimumSide = qreal(EscPosQrCode::minimumMillimetres) * pointsPerMillimetre;
    style.paymentHalves = false;
    style.totalCaptionShrinks = true;
    style.totalCaptionGap = 6;
    return style;
}

// The writer keeps page sizes in whole points; each page box is given its exact size afterwards, in page order.
// The numbers are rewritten in place at the same length, so the offsets of the file's cross-reference table stay
// valid.
void setExactMediaBoxes(QByteArray &pdf, const QList<QSizeF> &exact, const QList<QSize> &whole)
{
    static const QRegularExpression box(QStringLiteral(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])"));
    const QString text = QString::fromLatin1(pdf);
    QList<QRegularExpressionMatch> matches;
    for (auto it = box.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    if (matches.size() != exact.size())
        throw StateError(QStringLiteral("Não foi possível gerar o PDF."));
    // From the last page back, so that the offsets of the boxes before stay where they were matched.
    for (qsizetype page = matches.size() - 1; page >= 0; --page) {
        const QRegularExpressionMatch &match = matches.at(page);
        // Above the largest page size the writer counts in user units of more than a point.
        const qreal userUnit = whole.at(page).width() / match.captured(1).toDouble();
        const auto rewrite = [&](int group, qreal value) {
            const qsizetype length = match.capturedLength(group);
            for (int decimals = 6; decimals >= 0; --decimals) {
                const QByteArray number = QByteArray::number(value / userUnit, 'f', decimals);
                if (number.size() <= length) {
                    pdf.replace(match.capturedStart(group), length, number.leftJustified(length, ' '));
                    return;
                }
            }
        };
        // The height first, so the start of the width stays where it was matched.
        rewrite(2, exact.at(page).height());
        rewrite(1, exact.at(page).width());
    }
}

// A PDF text string: UTF-16 with its byte order mark, written in hexadecimal.
QByteArray pdfText(const QString &text)
{
    QByteArray utf16("\xfe\xff");
    for (const QChar c : text)
        utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    return '<' + utf16.toHex() + '>';
}

// The writer has no author entry: the document information is written again with it, as an update appended to
// the file (its own object number, a cross-reference section of its own pointing back to the writer's).
void addAuthor(QByteArray &pdf, const QString &author)
{
    static const QRegularExpression trailer(
        QStringLiteral(R"(trailer\s*<<\s*/Size (\d+)\s*/Info (\d+) 0 R\s*/Root (\d+) 0 R\s*>>\s*startxref\s*(\d+)\s*%%EOF\s*$)"));
    const QString text = QString::fromLatin1(pdf);
    const QRegularExpressionMatch end = trailer.match(text);
    if (!end.hasMatch())
        throw StateError(QStringLiteral("Não foi possível gerar o PDF."));
    const QString info = end.captured(2);
    const QRegularExpression object(QStringLiteral(R"((?:^|\n)%1 0 obj\n<<\n(.*?)\n>>\nendobj)").arg(info),
                                    QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch entries = object.match(text);
    if (!entries.hasMatch())
        throw StateError(QStringLiteral("Não foi possível gerar o PDF."));

    if (!pdf.endsWith('\n'))
        pdf.append('\n');
    const qsizetype offset = pdf.size();
    pdf.append(info.toLatin1() + " 0 obj\n<<\n" + entries.captured(1).toLatin1() + "\n/Author " + pdfText(author)
               + "\n>>\nendobj\n");
    const qsizetype xref = pdf.size();
    pdf.append("xref\n0 1\n0000000000 65535 f \n" + info.toLatin1() + " 1\n"
               + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    pdf.append("trailer\n<<\n/Size " + end.captured(1).toLatin1() + "\n/Info " + info.toLatin1() + " 0 R\n/Root "
               + end.captured(3).toLatin1() + " 0 R\n/Prev " + end.captured(4).toLatin1() + "\n>>\nstartxref\n"
               + QByteArray::number(xref) + "\n%%EOF\n");
}

// The blocks of each page: all on one page while it stays within the tallest page, else as many as fit on each.
QList<QList<PosPaperBlock>> pagesOf(const QList<PosPaperBlock> &blocks, const PosPaperLayout &layout,
                                    qreal contentLimit)
{
    if (layout.height() <= contentLimit)
        return {blocks};
    const QList<qreal> ends = layout.blockEnds();
    QList<QList<PosPaperBlock>> pages;
    qsizetype first = 0;
    qreal top = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i == first || ends.at(i) - top <= contentLimit)
            continue;
        pages.append(blocks.mid(first, i - first));
        top = ends.at(i - 1);
        first = i;
        // A gap that would open the page is left at the end of the one before.
        while (first < blocks.size() && blocks.at(first).kind == PosPaperBlock::Kind::gap) {
            top = ends.at(first);
            ++first;
        }
        i = first - 1; // the next step is the page's first block
    }
    if (first < blocks.size())
        pages.append(blocks.mid(first));
    return pages;
}

} // namespace

PosInvoicePdfPageFormat posInvoicePdfPageFormat(PosInvoicePdfPaperSize size)
{
    const qreal millimetres = size == PosInvoicePdfPaperSize::mm80 ? 80 : 58;
    return {millimetres * pointsPerMillimetre, QMarginsF(0, 0, 0, 0)};
}

QCoro::Task<QByteArray> _buildPosInvoicePdf(PosInvoice invoice, PosInvoicePdfPaperSize size,
                                            PosDocumentLanguage language)
{
    _InvoicePdfBuilder builder(std::move(invoice), language);
    co_return co_await builder.build(posInvoicePdfPageFormat(size));
}

QString posInvoicePdfFileName(const PosInvoice &invoice)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString label = invoice.documentUniqueId().trimmed();
    if (label.isEmpty())
        label = invoice.documentNumber().value_or(QString()).trimmed();
    if (label.isEmpty())
        label = invoice.documentTitle().trimmed();
    label.replace(other, QStringLiteral("_"));
    label.replace(underscores, QStringLiteral("_"));
    if (label.startsWith(QLatin1Char('_')))
        label.remove(0, 1);
    if (label.endsWith(QLatin1Char('_')))
        label.chop(1);
    if (label.isEmpty())
        label = QStringLiteral("documento");
    return QStringLiteral("pos_") + label + QStringLiteral(".pdf");
}

QCoro::Task<QByteArray> _InvoicePdfBuilder::build(PosInvoicePdfPageFormat format)
{
    const bool compact = format.width <= compactWidthLimit;
    const qreal side = compact ? compactSideMargin : wideSideMargin;
    format.margins = QMarginsF(side, verticalMargin, side, verticalMargin);

    AssetSource *assets = AppContext::instance().assets;
    ResourceAssetSource resources;
    if (!assets)
        assets = &resources;
    const QString regularPath = QString::fromLatin1(regularFontPath);
    const QString boldPath = QString::fromLatin1(boldFontPath);
    const QByteArray regularBytes = co_await assets->load(regularPath);
    const QByteArray boldBytes = co_await assets->load(boldPath);
    const LoadedFont regular(regularBytes, regularPath);
    const LoadedFont bold(boldBytes, boldPath);

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QPdfWriter writer(&output);
    writer.setResolution(resolution);
    writer.setCreator(QStringLiteral("Veltaro"));

    // The writer's own title; the author is added to the file below.
    const QString number = PosInvoicePaper::_documentNumber(_invoice);
    const QString title = PosInvoicePaper::_documentTitle(_invoice);
    writer.setTitle(number.isEmpty() ? title : title + QLatin1Char(' ') + number);

    const PosPaperStyle style = pdfStyle(compact, regular, bold);
    const QList<PosPaperBlock> blocks = PosInvoicePaper::blocks(_invoice, _language);
    const qreal contentWidth = format.width - side * 2;
    const qreal contentLimit = tallestPage - format.margins.top() - format.margins.bottom();
    const QList<QList<PosPaperBlock>> pages =
        pagesOf(blocks, PosPaperLayout(blocks, style, contentWidth, &writer), contentLimit);

    QPainter painter;
    QList<QSizeF> exactPages;
    QList<QSize> wholePages;
    for (const QList<PosPaperBlock> &pageBlocks : pages) {
        const PosPaperLayout layout(pageBlocks, style, contentWidth, &writer);
        const QSizeF page(format.width, format.margins.top() + layout.height() + format.margins.bottom());
        const QPageLayout pageLayout(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        if (!writer.setPageLayout(pageLayout))
            throw StateError(QStringLiteral("Não foi possível gerar o PDF."));
        if (painter.isActive() ? !writer.newPage() : !painter.begin(&writer))
            throw StateError(QStringLiteral("Não foi possível gerar o PDF."));
        const QSize wholePage = writer.pageLayout().fullRectPoints().size();
        // The writer places the top of the page at its whole height; the content starts from the exact one.
        const qreal shift = (wholePage.height() - page.height()) * style.unit;
        layout.paint(painter, QPointF(side * style.unit, format.margins.top() * style.unit + shift));
        exactPages.append(page);
        wholePages.append(wholePage);
    }
    if (!painter.end())
        throw StateError(QStringLiteral("Não foi possível gerar o PDF."));

    QByteArray pdf = output.data();
    setExactMediaBoxes(pdf, exactPages, wholePages);
    const QString author = PosInvoicePaper::_emitterName(_invoice);
    if (!author.trimmed().isEmpty())
        addAuthor(pdf, author.trimmed());
    co_return pdf;
}
