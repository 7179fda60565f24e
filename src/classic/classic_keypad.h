#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// The entry fields of the classic front, in this order.
enum class ClassicField { quantity, value, discount, reference };

// "ClassicField.quantity" and so on.
QString toString(ClassicField field);

// The model behind the keypad and the entry fields: the quantity, unit price, discount and reference the next line
// carries. It enforces the entry rules key by key; an accepted change emits `changed`, a refused key emits nothing.
class ClassicKeypad : public QObject
{
    Q_OBJECT
public:
    explicit ClassicKeypad(QObject *parent = nullptr);

    static constexpr int maxTypedLength = 9;
    static constexpr int maxDecimals = 2;
    static constexpr double maxDiscount = 100.0;

    ClassicField selectedField() const { return _selectedField; }
    ClassicField lastSelectedField() const { return _lastSelectedField; }
    QString value(ClassicField field) const { return _values.value(field); }

    // Applies one key ("0".."9", "C", "backspace", ",") to the selected field.
    void press(const QString &key);
    void clear();
    // Empties one field, whichever is selected.
    void clear(ClassicField field);
    void select(ClassicField field);
    ClassicField selectNextForMesaZero();
    void setReference(const QString &text);
    // Prepares quantity x price entry for the multiply key.
    ClassicField multiplyTarget();

signals:
    void changed();

private:
    static QString _formatDecimal(const QString &text);

    ClassicField _selectedField = ClassicField::quantity;
    ClassicField _lastSelectedField = ClassicField::quantity;
    QMap<ClassicField, QString> _values;
};
