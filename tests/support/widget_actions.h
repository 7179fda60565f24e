#pragma once
// What an operator does to a screen under test, and the pictures a test keeps of it.

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>

// A tap in the middle of a control; a missing control fails the test.
inline void tap(QWidget *widget)
{
    QVERIFY2(widget, "no such control");
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A tap on row `row` of a list, where the list draws it (scrolled into sight first); a missing list or row fails
// the test.
inline void tapRow(QAbstractItemView *view, int row)
{
    QVERIFY2(view, "no such list");
    const QModelIndex index = view->model()->index(row, 0);
    QVERIFY2(index.isValid(), "no such row");
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// The names a screen reader reads for the rows of a list, top to bottom.
inline QStringList rowNames(QAbstractItemView *view)
{
    QStringList out;
    QAccessibleInterface *face = view ? QAccessible::queryAccessibleInterface(view) : nullptr;
    QAccessibleTableInterface *table = face ? face->tableInterface() : nullptr;
    if (!table)
        return out;
    for (int row = 0; row < table->rowCount(); ++row)
        if (QAccessibleInterface *cell = table->cellAt(row, 0))
            out << cell->text(QAccessible::Name);
    return out;
}

// Typed key by key; text the test keyboard cannot type (other scripts) arrives as an input method would give it.
inline void typeInto(QLineEdit *field, const QString &text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii)
        QTest::keyClicks(field, text);
    else
        field->insert(text);
}

// Saves a picture of `widget` as `name` in the folder named by VELTARO_SHOTS, when that is set.
inline void saveShot(QWidget *widget, const QString &name)
{
    if (widget && qEnvironmentVariableIsSet("VELTARO_SHOTS"))
        widget->grab().save(qEnvironmentVariable("VELTARO_SHOTS") + u'/' + name);
}

// The dialog of type D that a test opened somewhere under `root`, and its named children.
template<typename D>
struct DialogUnder
{
    const QWidget *root = nullptr;

    D *dialog() const { return root ? root->findChild<D *>() : nullptr; }
    template<typename W>
    W *child(const QString &name) const
    {
        auto *d = dialog();
        return d ? d->template findChild<W *>(name) : nullptr;
    }
    void shot(const QString &name) const { saveShot(dialog(), name); }
};

// The text fields and drop-downs under `root` that a screen reader would only call "text": the object names of
// those without an accessible name (the line edit inside a drop-down or a spin box goes with its owner).
inline QStringList unnamedInputs(QWidget *root)
{
    QStringList out;
    if (!root)
        return out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
                           || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w)
                           || qobject_cast<QTextEdit *>(w);
        if (!input || qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            continue;
        // A drop-down on Linux is named by its value; its own name is what tells its label.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        const bool named = !w->accessibleName().trimmed().isEmpty()
                           || (!qobject_cast<QComboBox *>(w) && face && !face->text(QAccessible::Name).trimmed().isEmpty());
        if (!named)
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return out;
}

// The accessible name a screen reader says for `widget`.
inline QString accessibleNameOf(QWidget *widget)
{
    QAccessibleInterface *face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}
