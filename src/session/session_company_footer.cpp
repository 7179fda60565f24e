/*
 * Joins company, user, level and version into one line and paints it inside a rounded pill. The
 * text is built once in the constructor, and the tooltip, the size hints and the painting all use
 * that copy. Painting shortens the line to the width available, while the tooltip keeps it whole.
 */
#include "session_company_footer.h"

#include "build_constants.h"
#include "front_style.h"
#include "plain_tooltip.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

SessionCompanyFooter::SessionCompanyFooter(GlobalData data, QColor textColor, QMargins padding, QWidget *parent)
    : QWidget(parent), _data(std::move(data)),
      _textColor(textColor.isValid() ? textColor : FrontStyle::of(QStringLiteral("session")).colour(QStringLiteral("footer-text"))),
      _padding(padding)
{
    setObjectName(QStringLiteral("session-company-footer"));
    _text = footerText(_data);
    setToolTip(plainToolTip(_text));
    QFont f = font();
    f.setBold(true);
    // A 10 point font becomes 8.5 points; sizeHint measures with this font.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Company "12", a blank user name, user id "7" and level "1" give "Empresa 12  •  7  •  Nível 1  •
// v" and the version.
QString SessionCompanyFooter::footerText(const GlobalData &data)
{
    QStringList parts;
    const QString empresa = data.empresa().trimmed();
    // The company part stays even when blank, with a fallback text, unlike the user and level
    // parts.
    parts << QStringLiteral("Empresa ") + (empresa.isEmpty() ? QStringLiteral("Empresa não definida") : empresa);
    QString user = data.utilizador().trimmed();
    if (user.isEmpty())
        user = data.userId().trimmed();
    if (!user.isEmpty())
        parts << user;
    const QString nivel = data.nivel().trimmed();
    if (!nivel.isEmpty())
        parts << QStringLiteral("Nível ") + nivel;
    parts << QStringLiteral("v") + QString::fromUtf8(BuildConstants::appVersion);
    return parts.join(QStringLiteral("  •  "));
}

QSize SessionCompanyFooter::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(_text) + _padding.left() + _padding.right(),
            fm.height() + _padding.top() + _padding.bottom()};
}

QSize SessionCompanyFooter::minimumSizeHint() const
{
    // Only the padding is required in width, so a long text cannot force the window wider; the
    // height stays that of a full line.
    return {_padding.left() + _padding.right(), sizeHint().height()};
}

void SessionCompanyFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inside each edge, the one-pixel outline is not cut off: 200 x 30 gives a pill
    // of 199 x 29 with a radius of 14.5.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const FrontStyle &look = FrontStyle::of(QStringLiteral("session"));
    painter.fillPath(path, look.colour(QStringLiteral("footer-surface")));
    painter.setPen(look.colour(QStringLiteral("footer-line")));
    painter.drawPath(path);
    const QRect inner = rect().marginsRemoved(_padding);
    painter.setPen(_textColor);
    painter.drawText(inner, Qt::AlignCenter, fontMetrics().elidedText(_text, Qt::ElideRight, inner.width()));
}
