#pragma once

#include <QPainterPath>
#include <QSizeF>
#include <QString>

// The brand of the server family the terminal works with, drawn in the top-left corner of every classic screen.
enum class ClassicBrand { kestrix, talvo, corvadine };

// "ClassicBrand.kestrix" and so on.
QString toString(ClassicBrand brand);

// Callers pass the session's endpoint override when there is one, else its `caminho`.
ClassicBrand classicBrandForServer(const QString &server);

// The part of the logo that shows grey on the white mark, for a mark of `size`: drawn in a design 198 units wide
// and 183 high, scaled to the width and centred vertically.
QPainterPath kestrixDetailsClip(const QSizeF &size);
