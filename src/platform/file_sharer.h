#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// Hands a finished file (a document's PDF) over to the system so that the operator can keep it or pass it on.
class FileSharer
{
public:
    virtual ~FileSharer() = default;
    // Completes once the file has been handed over, or when the operator declined. Fails when it cannot be
    // handed over.
    virtual QCoro::Task<void> share(QByteArray bytes, QString fileName) = 0;
};

// The desktop has no share sheet: the file is saved where the operator chooses in the system's save dialog,
// shown through the presenter, and then opened with its default handler (the URL opener of AppContext).
class DesktopFileSharer final : public FileSharer
{
public:
    QCoro::Task<void> share(QByteArray bytes, QString fileName) override;
};
