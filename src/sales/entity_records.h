#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The fields of one entity as the server writes them, in their order: element name to text.
using EntityFields = QList<std::pair<QString, QString>>;

// A chosen customer or supplier, as the screens hand it to each other. Texts are "" when unknown.
class PosEntitySearchResult
{
public:
    PosEntitySearchResult() = default;
    PosEntitySearchResult(QString code, QString name, QString taxId, QString email)
        : _code(std::move(code)), _name(std::move(name)), _taxId(std::move(taxId)), _email(std::move(email))
    {
    }

    const QString &code() const { return _code; }
    const QString &name() const { return _name; }
    const QString &taxId() const { return _taxId; }
    const QString &email() const { return _email; }

    bool operator==(const PosEntitySearchResult &) const = default;

private:
    QString _code;
    QString _name;
    QString _taxId;
    QString _email;
};

// The colour of an entity record, in the order the screens offer them.
enum class EntityColor { blue, green, yellow, red, black };

// Every colour, in order.
QList<EntityColor> entityColors();
// The text the entity's `Cor` field holds for the colour ("Blue").
QString entityColorValue(EntityColor color);
// The colour's Portuguese name for lists ("Azul").
QString entityColorLabel(EntityColor color);
// The colour of a stored `Cor` text (trimmed, any letter case); none for a text that names no colour.
std::optional<EntityColor> entityColorFromValue(const QString &value);
// The colour a record is shown with: its `Cor` text, green when it has none or names none.
EntityColor entityColorOrDefault(const QString &value);
// "EntityColor.blue".
QString entityColorText(EntityColor color);
