#pragma once

#include <QRegularExpressionValidator>

// Decimal quantities: digits with at most one "," or "." between them.
inline QValidator *decimalValidator(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*([.,][0-9]*)?")), parent);
}

// Entity numbers: digits only.
inline QValidator *digitsValidator(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), parent);
}
