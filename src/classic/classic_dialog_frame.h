#pragma once

#include "classic_button.h"

#include <QDialog>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The frame the modal dialogs of the classic front share: a dark title bar, a light body, and a row of sprite
// buttons at the bottom right, in the colours of the classic sale screen.
class ClassicDialogFrame : public QDialog
{
    Q_OBJECT
public:
    static constexpr int buttonWidth = 150;
    static constexpr int buttonHeight = 44;
    static constexpr qreal buttonFontSize = 14;
    static constexpr auto mainSprite = "pos_botoes_azul_peq.png";
    static constexpr auto plainSprite = "pos_botoes_cinza_peq.png";

    ClassicDialogFrame(const QString &title, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return _body; }
    // A button of the bottom row, in the order added.
    ClassicButton *addButton(const QString &objectName, const QString &label, const QString &sprite);
    // A button with a tap is enabled; one without is inert and drawn faded.
    static void setButtonTap(ClassicButton *button, ClassicButton::Tap onTap, const QString &sprite);

    // A caption over a field, and the line under it that shows the field's check message.
    static QLabel *caption(const QString &objectName, const QString &text);
    static QLabel *errorLine(const QString &objectName);
    static void showError(QLabel *line, const std::optional<QString> &message);

private:
    QVBoxLayout *_body;
    QHBoxLayout *_buttons;
};
