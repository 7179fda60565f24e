#pragma once

#include <QString>

#include <optional>

// A write the server refused though it answered: its reply says NOK, ERRO, ERROR or FAIL in its Status (or
// Resultado), or as the job's result text itself ("ERRO: artigo bloqueado"). Only those places count; the
// values of the rows do not.
namespace PosWriteRefusal {

// The server's refusal in a reply, or none when the reply refuses nothing. Its text is the server's reason (the
// Error, Erro, Message or Mensagem beside the status, or the rest of the result text), simplified; "" when it
// gives none. A reply that is not XML refuses nothing here.
std::optional<QString> of(const QString &reply);

// A status or result text that refuses: NOK, ERRO, ERROR or FAIL, alone or followed by anything but a letter
// or a digit (ERRO_TALAO, "NOK - sem stock"), in any case.
bool isRefusing(const QString &text);

} // namespace PosWriteRefusal
