#pragma once

// Shared steps of the PosService job files (pos_service_reads.cpp, _edits, _close, _jobs): the job's own elements
// and its envelope, on top of PosService::mobEnvelope.

#include "global_data.h"

#include <QString>

#include <optional>

namespace PosServiceJob {

// <name>value</name>, the value written as it is (a checked number or a text the program wrote itself).
QString element(const QString &name, const QString &value);
// <name>value</name> with the value escaped for an element (PosService::_element).
QString escaped(const QString &name, const QString &value);
// A decimal field: trimmed, every "," replaced by ".".
QString decimal(const QString &value);

// The full-form envelope of a job with a new ComId. `version` or `query` none leaves that element out; `query`
// goes in as written (escaped by the caller); `elements` follow Query.
QString full(const GlobalData &session, const QString &action, const std::optional<QString> &version,
             const std::optional<QString> &query, const QString &elements);
// The compact-form envelope of a job with the caller's ComId.
QString compact(const GlobalData &session, const QString &comId, const QString &action,
                const std::optional<QString> &version, const std::optional<QString> &query, const QString &elements);

} // namespace PosServiceJob
