/*
 * Keeps the typed text of the four fields and changes it one key at a time. press() works out the
 * next text for the selected field, returns early when a rule refuses it, and otherwise stores it
 * and emits changed. The selection methods move the selected field, which decides where later keys
 * go and which rules they meet. Values stay text with a decimal comma throughout.
 */
#include "classic_keypad.h"

QString toString(ClassicField field)
{
    switch (field) {
    case ClassicField::quantity:
        return QStringLiteral("ClassicField.quantity");
    case ClassicField::value:
        return QStringLiteral("ClassicField.value");
    case ClassicField::discount:
        return QStringLiteral("ClassicField.discount");
    case ClassicField::reference:
        return QStringLiteral("ClassicField.reference");
    }
    return {};
}

ClassicKeypad::ClassicKeypad(QObject *parent) : QObject(parent)
{
    for (auto field : {ClassicField::quantity, ClassicField::value, ClassicField::discount, ClassicField::reference})
        _values.insert(field, QString());
}

// Fills in a missing integer part and keeps two decimals, joining what follows further commas:
// ",5" gives "0,5" and "1,2,345" gives "1,23".
QString ClassicKeypad::_formatDecimal(const QString &text)
{
    if (!text.contains(u','))
        return text;
    const QStringList pieces = text.split(u',');
    const QString integer = pieces.first().isEmpty() ? QStringLiteral("0") : pieces.first();
    const QString decimals = pieces.mid(1).join(QString()).left(maxDecimals);
    return integer + u',' + decimals;
}

void ClassicKeypad::press(const QString &key)
{
    const ClassicField field = _selectedField;
    QString current = _values.value(field);
    QString next;

    if (key == u"C") {
        next.clear();
    } else if (key == u"backspace") {
        // The bound at 0 keeps an empty field empty, as left() with a negative length would return
        // the whole text.
        next = current.left(qMax<qsizetype>(0, current.size() - 1));
    } else if (key == u",") {
        // A reference takes no comma, and the other fields take just one.
        if (field == ClassicField::reference || current.contains(u','))
            return;
        next = current.isEmpty() ? QStringLiteral("0,") : current + u',';
    } else {
        // The size test comes first, so at(0) is not reached for an empty key.
        if (key.size() != 1 || key.at(0) < u'0' || key.at(0) > u'9')
            return;
        // A lone zero in the quantity is replaced: "0" then "5" gives "5", not "05".
        if (current == u"0" && field == ClassicField::quantity)
            current.clear();
        if (current.size() >= maxTypedLength)
            return;
        const qsizetype comma = current.indexOf(u',');
        // Counts the characters after the comma: "1,25" has 4 - 1 - 1 = 2, so another digit is
        // refused.
        if (comma >= 0 && current.size() - comma - 1 >= maxDecimals)
            return;
        next = current + key;
        if (field == ClassicField::value || field == ClassicField::discount)
            next = _formatDecimal(next);
    }

    // Checks the whole resulting number: "10" then "1" would make 101, so the key is refused and
    // "10" stays. Empty text fails to parse and counts as 0, which lets clearing through.
    if (field == ClassicField::discount) {
        bool ok = false;
        double number = QString(next).replace(u',', u'.').toDouble(&ok);
        if (!ok)
            number = 0;
        if (number > maxDiscount)
            return;
    }

    _values.insert(field, next);
    emit changed();
}

void ClassicKeypad::clear()
{
    for (auto it = _values.begin(); it != _values.end(); ++it)
        it.value().clear();
    emit changed();
}

void ClassicKeypad::clear(ClassicField field)
{
    if (_values.value(field).isEmpty())
        return;
    _values.insert(field, QString());
    emit changed();
}

void ClassicKeypad::select(ClassicField field)
{
    _selectedField = field;
    // Remembered so that multiplyTarget can return to this field from the value.
    _lastSelectedField = field;
    emit changed();
}

ClassicField ClassicKeypad::selectNextForMesaZero()
{
    switch (_selectedField) {
    case ClassicField::quantity:
        select(ClassicField::value);
        break;
    case ClassicField::value:
        select(ClassicField::discount);
        break;
    case ClassicField::discount:
    case ClassicField::reference:
        select(ClassicField::quantity);
        break;
    }
    return _selectedField;
}

void ClassicKeypad::setReference(const QString &text)
{
    // Stored as given, without the digit and length checks of press().
    _values.insert(ClassicField::reference, text);
    emit changed();
}

ClassicField ClassicKeypad::multiplyTarget()
{
    if (_values.value(ClassicField::quantity).isEmpty())
        _values.insert(ClassicField::quantity, QStringLiteral("1"));
    // Leaves _lastSelectedField alone, so with quantity selected the first call moves to value and
    // the second goes back to quantity.
    _selectedField = _selectedField == ClassicField::value ? _lastSelectedField : ClassicField::value;
    emit changed();
    return _selectedField;
}
