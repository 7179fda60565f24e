#pragma once
// What an operator does to a screen under test, and the pictures a test keeps of it.

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include <algorithm>

// A tap in the middle of a control; a missing control fails the test.
inline void tap(QWidget *widget)
{
    QVERIFY2(widget, "no such control");
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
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
