#pragma once

#include "device_locale.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

class QTextLayout;

// The privacy page of a language: the configured code's language, else the screen locale's, else pt-PT.
QUrl dataPrivacyUriForLocale(const QString &code, const LocaleTag &locale);

// One paragraph of text, centred and wrapped, whose first part is a link: drawn underlined, with the pointing hand
// over it; a click on it, or Enter while the line has the focus, activates it. Drawn with the text layout alone: a
// rich-text label would draw the same, but would bring in the document model and its HTML reader as the login form
// first appears.
class LinkedTextLine final : public QWidget
{
    Q_OBJECT
public:
    explicit LinkedTextLine(QWidget *parent = nullptr);

    // The link's text, then the plain text after it, both in `colour`.
    void setTexts(const QString &link, const QString &rest, QColor colour);
    QString text() const { return _text; }
    // Where the link lies, in the widget's coordinates: one rectangle for each line it spans.
    QList<QRectF> linkArea() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void linkActivated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Lays the text out in lines of `width`; gives the height of the paragraph.
    qreal _layOut(QTextLayout &layout, qreal width) const;
    QPointF _origin(qreal paragraphHeight) const;
    QList<QRectF> _linkArea(const QTextLayout &layout, QPointF origin) const;
    bool _onLink(QPointF point) const;

    QString _text;
    int _linkLength = 0;
    QColor _colour;
    bool _pressedOnLink = false;
};

// The underlined data-privacy link with the maker's contact address; a tap opens the privacy page of the
// interface language in the browser.
class DataPrivacyFooter final : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto contactEmail = "privacidade@veltaro.app";

    // Without a text colour, the session palette's text colour.
    explicit DataPrivacyFooter(QColor textColor = {}, int fontSize = 12,
                               QWidget *parent = nullptr);
    QCoro::Task<void> _openPrivacyPolicy();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _applyTexts();
    LinkedTextLine *_line;
    QColor _textColor;
};
