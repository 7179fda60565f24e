#pragma once

#include "secure_store.h"

// Production store on qtkeychain (Secret Service on Linux, Windows data protection on Windows).
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Veltaro"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<Reading> tryRead(QString key) override;

private:
    QString _service;
};
