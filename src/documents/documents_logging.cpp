/*
 * Defines the logging category for documents, with debug messages off by default.
 */
#include "documents_logging.h"

Q_LOGGING_CATEGORY(lcDocuments, "veltaro.documents", QtInfoMsg)
