#pragma once

#include "global_data.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

// The one-line company, user, level and version footer of the seller and stock fronts, in a rounded pill
// that spans the width; a line that does not fit ends with an ellipsis.
class SessionCompanyFooter final : public QWidget
{
    Q_OBJECT
public:
    // Without a text colour, the session palette's footer text colour.
    explicit SessionCompanyFooter(GlobalData data, QColor textColor = {},
                                  QMargins padding = QMargins(14, 6, 14, 6), QWidget *parent = nullptr);

    // "Empresa <code>  •  <user>  •  Nível <level>  •  v<version>", leaving out the blank parts.
    static QString footerText(const GlobalData &data);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GlobalData _data;
    QColor _textColor;
    QMargins _padding;
    QString _text;
};
