#pragma once

#include "entity_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One row of an entity reply or of a record being edited: column name to text, in the order the server wrote them.
using EntityRow = EntityFields;
using EntityRows = QList<EntityRow>;

namespace EntityRowColumns {
// The columns a value is read from, in order.
inline const QStringList code{QStringLiteral("Entidade"), QStringLiteral("Codigo"), QStringLiteral("Entity")};
inline const QStringList name{QStringLiteral("Nome"), QStringLiteral("Descricao"), QStringLiteral("Name")};
inline const QStringList taxId{QStringLiteral("Contribuinte"), QStringLiteral("VatNumber"), QStringLiteral("NIF")};
inline const QStringList country{QStringLiteral("Pais"), QStringLiteral("Country")};
inline const QStringList email{QStringLiteral("Email"),  QStringLiteral("E_mail"),
                               QStringLiteral("E-mail"), QStringLiteral("Mail"),
                               QStringLiteral("Correio_Electronico"), QStringLiteral("Correio_Eletronico")};
} // namespace EntityRowColumns

// The text of the column, or none when the row lacks it.
std::optional<QString> entityRowValue(const EntityRow &row, const QString &column);
// The text of the first of `columns` the row holds, even an empty one; none when it holds none of them.
std::optional<QString> entityRowFirst(const EntityRow &row, const QStringList &columns);
// The first of `columns` whose trimmed text is not empty, trimmed; "" when there is none.
QString entityRowFirstFilled(const EntityRow &row, const QStringList &columns);
// Writes the column: in its place when the row has it, else at the end.
void entityRowSet(EntityRow &row, const QString &column, const QString &text);
// `row` with every column of `over` written over it.
EntityRow entityRowMerged(EntityRow row, const EntityRow &over);
