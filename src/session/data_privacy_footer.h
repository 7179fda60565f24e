#pragma once

#include "device_locale.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

class QLabel;

// The privacy page of a language: the configured code's language, else the screen locale's, else pt-PT.
QUrl dataPrivacyUriForLocale(const QString &code, const LocaleTag &locale);

// The underlined data-privacy link followed by the maker's contact address, centred and wrapping (a label's link:
// a click on it, or Enter once the keyboard has brought the focus to it, activates it); it opens the privacy page
// of the interface language in the browser.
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
    QLabel *_line;
    QColor _textColor;
};
