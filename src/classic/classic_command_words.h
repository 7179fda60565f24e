#pragma once

#include <QString>

// The words of the classic sale screen's keys and commands, written once: the screen draws them, the workspace
// dispatches on them. They stay Portuguese whatever the interface language.
namespace ClassicCommandWord {
inline const QString articles = QStringLiteral("Artigos");
inline const QString insertReference = QStringLiteral("Inserir referência");
inline const QString readBarcode = QStringLiteral("Ler código de barras");
inline const QString entities = QStringLiteral("Entidades");
inline const QString taxpayer = QStringLiteral("Contribuinte");
inline const QString insert = QStringLiteral("Inserir");
inline const QString remove = QStringLiteral("Eliminar");
inline const QString history = QStringLiteral("Histórico");
inline const QString reports = QStringLiteral("Relatórios");
inline const QString others = QStringLiteral("Outros");
inline const QString delivery = QStringLiteral("Entrega");
inline const QString copy = QStringLiteral("Copiar");
inline const QString close = QStringLiteral("Fechar");
inline const QString quick = QStringLiteral("Quick");
inline const QString deleteAll = QStringLiteral("Elim. tudo");
inline const QString keypad = QStringLiteral("KeyPad");
inline const QString previousTable = QStringLiteral("Mesa anterior");
// A line is chosen with this prefix and the line's number.
inline const QString selectLinePrefix = QStringLiteral("Selecionar:");
} // namespace ClassicCommandWord
