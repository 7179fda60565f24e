#pragma once

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTextEdit>
#include <QWidget>

// A screen reader names a text field or a drop-down by its accessible name; without one it says only "text".
// Gives every such input inside `box` (and `box` itself, when it is one) that has no name yet the text of the
// label it stands under.
inline void nameInputs(QWidget *box, const QString &label)
{
    if (!box || label.trimmed().isEmpty())
        return;
    const auto name = [&label](QWidget *input) {
        if (input->accessibleName().isEmpty())
            input->setAccessibleName(label.trimmed());
    };
    const auto isInput = [](QWidget *w) {
        return qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
               || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w);
    };
    QWidget *first = nullptr;
    if (isInput(box))
        name(first = box);
    for (QWidget *child : box->findChildren<QWidget *>()) {
        if (!isInput(child) || qobject_cast<QComboBox *>(child->parentWidget()))
            continue;
        name(child);
        if (!first)
            first = child;
    }
    // The label itself points at its input: screen readers that name a drop-down by its value (on Linux) take
    // its label from there.
    for (QLabel *caption : box->findChildren<QLabel *>())
        if (first && !caption->buddy() && caption->text().trimmed() == label.trimmed())
            caption->setBuddy(first);
}
