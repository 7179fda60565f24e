#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

class QWidget;

// The look of one front: its palette, colours named by their role ("surface", "accent", "danger", "text", ...),
// and its style sheet, in which "@role" stands for a colour of the palette. Both are assets of the program:
// "assets/styles/<front>.json" (an object of role and colour, written as QColor reads it: "#rrggbb" or "#aarrggbb")
// and "assets/styles/<front>.qss".
// A front's look is read the first time the front asks for it, when its first screen is built, and then kept;
// a program that shows one front reads that front's look only.
class FrontStyle
{
public:
    // The kept look of a front, read now if it was not yet.
    static const FrontStyle &of(const QString &front);
    // A look from the texts themselves, for the tests of the reading.
    static FrontStyle fromText(const QString &front, const QByteArray &palette, const QString &sheet);

    const QString &front() const { return _front; }
    // The colour of a role; an invalid colour (and a warning in the log) for a role the palette lacks.
    QColor colour(const QString &role) const;
    bool has(const QString &role) const { return _colours.contains(role); }
    QStringList roles() const { return _colours.keys(); }
    // The style sheet with the palette's colours in place of their roles.
    const QString &sheet() const { return _sheet; }
    // Roles that the style sheet names and the palette lacks (they are left as written, and Qt ignores them).
    const QStringList &unknownRoles() const { return _unknownRoles; }
    // Gives `root` the front's style sheet: it and every widget under it are drawn by it.
    void applyTo(QWidget *root) const;

    // How a colour is written in a style sheet: "#rrggbb", or "rgba(r, g, b, a)" when it is not opaque.
    static QString sheetText(const QColor &colour);

private:
    QString _front;
    QHash<QString, QColor> _colours;
    QHash<QString, QString> _sheetTexts;
    QString _sheet;
    QStringList _unknownRoles;
};
