#pragma once

#include "entity_records.h"
#include "pos_stock_mode.h"
#include "produto_pos.h"

#include <QList>
#include <QString>

#include <optional>

// At most this many products of one search are listed.
inline constexpr int stockMaxProducts = 80;

// The products of a product search reply: its `Table` rows, else the rows of the table XML carried as text by
// its XML_F52E2B61-18A1-11d1-B105-00805F49916B elements. Rows without reference and description are skipped;
// in inventory mode so are products without stock control. Raises FormatException when the reply is not XML.
QList<ProdutoPos> readStockProducts(const QString &reply, PosStockMode mode);

// What a product is called on the stock front: its description with "_" as blanks, else its reference.
QString stockDisplayName(const ProdutoPos &product);

// The suppliers of a supplier search reply, in the order each code first appears (a later row with the same
// code gives its data); rows whose `Entidade` is not a whole number of 1 or more are skipped. None when the
// search failed: no reply, a blank one, one that is not XML or one holding a Fault element.
std::optional<QList<PosEntitySearchResult>> readSuppliers(const std::optional<QString> &reply);
