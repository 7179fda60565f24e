#pragma once

#include "device_locale.h"

#include <QLocale>
#include <QString>

// Quantities written "#,##0.###" in the interface language: grouped from four digits on, up to three decimals.
namespace LocaleNumberFormat {

// The locale a number is written in: the interface language's own, or English for a tag that QLocale does not know.
QLocale numberLocale(const LocaleTag &tag);

// QLocale leaves four-digit numbers ungrouped in some languages (CLDR's minimum grouping); the pattern groups from
// four digits on, so the grouping is done here with the locale's own separators and digits.
QString groupedQuantity(double value, const QLocale &locale);

} // namespace LocaleNumberFormat
