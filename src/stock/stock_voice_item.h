#pragma once

#include <QList>
#include <QString>

#include <chrono>

// One dictated or typed stock line that was understood ("45 do L50").
struct _StockVoiceItem
{
    QString id;        // microseconds of the reading, "-", the position in that reading
    QString quantity;  // with a decimal point
    QString reference; // the first word after the connecting word
    QString rest;      // the words after the reference, joined by single blanks

    // The reference, or "reference · rest" when there is a rest.
    QString label() const;
    bool operator==(const _StockVoiceItem &) const = default;
};

// The lines of a voice text: separated by ";" or line feeds, each "<quantity> <do|da|de|dos|das|d> <reference>
// [rest]" (any case); lines that do not read so are skipped. `now` makes the ids.
QList<_StockVoiceItem> readStockVoiceItems(const QString &text, std::chrono::microseconds now);

// A typed quantity as it is sent: trimmed, "," read as ".", `fallback` when it is not a finite number.
QString stockQuantityText(const QString &text, const QString &fallback);
// The quantity of a camera scan: "1" unless it is a number above 0; a whole number without decimals ("3,0"
// gives "3", "007" gives "7"), else the number with a decimal point ("0,25" gives "0.25").
QString stockScanQuantity(const QString &text);
