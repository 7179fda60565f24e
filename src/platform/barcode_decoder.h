#pragma once

#include "barcode_scanner.h"

#include <QImage>
#include <QList>
#include <optional>

// Reads the barcodes of the given kinds in one picture (ZXing): the text of each code found, in the
// decoder's order; none for a code found whose text is empty. An empty list of kinds reads nothing.
QList<std::optional<QString>> decodeBarcodes(const QImage &image, const QList<BarcodeSymbology> &symbologies);
