#pragma once

#include <QColor>
#include <QWidget>

// A small icon of the login screen, drawn in lines in one colour and scaled to the widget: no picture to decode and
// no symbol font to look for, since the program's font has none of these signs.
class LoginIcon final : public QWidget
{
    Q_OBJECT
public:
    enum class Kind {
        book,       // the manual entry
        touch,      // the demo card: a finger pointing up
        eye,        // the password is shown
        crossedEye, // the password is hidden
        signIn,     // an arrow into a door
        settings,   // a cog
        person,     // the user field
        lock,       // the password field
    };

    LoginIcon(Kind kind, QColor colour, int side, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QSize sizeHint() const override { return {_side, _side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind _kind;
    QColor _colour;
    int _side;
};
