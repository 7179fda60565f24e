#include "data_privacy_footer.h"

#include "app_config.h"
#include "app_context.h"
#include "build_constants.h"
#include "front_style.h"
#include "pos_locale_catalog.h"
#include "pos_locale_controller.h"
#include "pos_text.h"
#include "url_opener.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

QUrl dataPrivacyUriForLocale(const QString &code, const LocaleTag &locale)
{
    const PosLocaleDefinition *definition = PosLocaleCatalog::tryResolve(code);
    if (!definition)
        definition = PosLocaleCatalog::tryResolveLocale(locale);
    if (!definition)
        definition = &PosLocaleCatalog::ptPt();
    return QUrl(QString::fromUtf8(BuildConstants::privacyBaseUrl) + definition->privacyCode + u'/');
}

DataPrivacyFooter::DataPrivacyFooter(QColor textColor, int fontSize, QWidget *parent)
    : QWidget(parent),
      _textColor(textColor.isValid() ? textColor : FrontStyle::of(QStringLiteral("session")).colour(QStringLiteral("text")))
{
    setObjectName(QStringLiteral("privacy-footer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    _line = new LinkedTextLine;
    _line->setObjectName(QStringLiteral("login-privacy"));
    QFont font = _line->font();
    font.setPixelSize(fontSize);
    _line->setFont(font);
    connect(_line, &LinkedTextLine::linkActivated, this, [this] { _openPrivacyPolicy(); });
    layout->addWidget(_line);
    _applyTexts();
}

void DataPrivacyFooter::_applyTexts()
{
    _line->setTexts(PosText::of(this).privacyTitle(), QStringLiteral(" · ") + QString::fromLatin1(contactEmail),
                    _textColor);
}

void DataPrivacyFooter::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _applyTexts();
    QWidget::changeEvent(event);
}

QCoro::Task<void> DataPrivacyFooter::_openPrivacyPolicy()
{
    QPointer<DataPrivacyFooter> alive(this);
    const auto config = co_await ConfigService().load();
    if (!alive)
        co_return;
    const auto &configured = PosLocaleController::configuredCode().value();
    const QString code = configured ? *configured : (config ? config->speechLocale : QString());
    const QUrl url = dataPrivacyUriForLocale(code, PosText::of(this).locale());
    co_await AppContext::instance().urlOpener->open(url);
}

// ---- The line of text with its link.

namespace {

// What a screen reader is told of the line: a link, named by its text, that it can press as Enter does.
class AccessibleLinkedTextLine final : public QAccessibleWidget
{
public:
    explicit AccessibleLinkedTextLine(LinkedTextLine *line) : QAccessibleWidget(line, QAccessible::Link) {}

    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            emit static_cast<LinkedTextLine *>(widget())->linkActivated();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *accessibleLinkedTextLine(const QString &className, QObject *object)
{
    if (className == QLatin1String(LinkedTextLine::staticMetaObject.className()))
        return new AccessibleLinkedTextLine(static_cast<LinkedTextLine *>(object));
    return nullptr;
}

} // namespace

LinkedTextLine::LinkedTextLine(QWidget *parent) : QWidget(parent)
{
    static const bool describedToScreenReaders = [] {
        QAccessible::installFactory(accessibleLinkedTextLine);
        return true;
    }();
    Q_UNUSED(describedToScreenReaders);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void LinkedTextLine::setTexts(const QString &link, const QString &rest, QColor colour)
{
    _text = link + rest;
    _linkLength = int(link.size());
    _colour = colour;
    setAccessibleName(_text);
    updateGeometry();
    update();
}

qreal LinkedTextLine::_layOut(QTextLayout &layout, qreal width) const
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    QTextLayout::FormatRange link;
    link.start = 0;
    link.length = _linkLength;
    link.format.setFontUnderline(true);
    layout.setFormats({link});
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int LinkedTextLine::heightForWidth(int width) const
{
    QTextLayout layout(_text, font(), this);
    return int(std::ceil(_layOut(layout, std::max(width, 1))));
}

QSize LinkedTextLine::sizeHint() const
{
    const int width = int(std::ceil(fontMetrics().horizontalAdvance(_text)));
    return {width, heightForWidth(width)};
}

QSize LinkedTextLine::minimumSizeHint() const
{
    // As narrow as its widest word.
    int widest = 0;
    for (const QString &word : _text.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    return {widest, fontMetrics().height()};
}

QPointF LinkedTextLine::_origin(qreal paragraphHeight) const
{
    // Centred in the height it is given, as a label is.
    return {0, std::max<qreal>(0, (height() - paragraphHeight) / 2)};
}

QList<QRectF> LinkedTextLine::_linkArea(const QTextLayout &layout, QPointF origin) const
{
    QList<QRectF> area;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int from = line.textStart();
        const int to = std::min(from + line.textLength(), _linkLength);
        if (from >= to)
            continue;
        const qreal x1 = line.cursorToX(from);
        const qreal x2 = line.cursorToX(to);
        area << QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(origin);
    }
    return area;
}

QList<QRectF> LinkedTextLine::linkArea() const
{
    QTextLayout layout(_text, font(), this);
    const qreal height = _layOut(layout, width());
    return _linkArea(layout, _origin(height));
}

bool LinkedTextLine::_onLink(QPointF point) const
{
    for (const QRectF &part : linkArea())
        if (part.contains(point))
            return true;
    return false;
}

void LinkedTextLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QTextLayout layout(_text, font(), this);
    const QPointF origin = _origin(_layOut(layout, width()));
    painter.setPen(_colour.isValid() ? _colour : palette().color(QPalette::WindowText));
    layout.draw(&painter, origin);
    if (hasFocus()) {
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        for (const QRectF &part : _linkArea(layout, origin)) {
            frame.rect = part.toAlignedRect();
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
        }
    }
}

void LinkedTextLine::mouseMoveEvent(QMouseEvent *event)
{
    if (_onLink(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void LinkedTextLine::mousePressEvent(QMouseEvent *event)
{
    _pressedOnLink = event->button() == Qt::LeftButton && _onLink(event->position());
    if (!_pressedOnLink)
        QWidget::mousePressEvent(event); // passed on to the footer
}

void LinkedTextLine::mouseReleaseEvent(QMouseEvent *event)
{
    // Activated where it was both pressed and released.
    if (std::exchange(_pressedOnLink, false) && event->button() == Qt::LeftButton && _onLink(event->position()))
        emit linkActivated();
    else
        QWidget::mouseReleaseEvent(event);
}

void LinkedTextLine::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit linkActivated();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LinkedTextLine::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
