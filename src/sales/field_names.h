#pragma once

#include <QString>

// Server element names compared loosely: every character outside ASCII A-Z, a-z and 0-9 removed, the rest in lower
// case ("UE.Empresa.Cabecalho" and "ue_empresa_cabecalho" are one name; "Cabeçalho" becomes "cabealho").
QString normalizeFieldName(const QString &name);
