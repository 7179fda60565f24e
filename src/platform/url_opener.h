#pragma once

#include <QCoroTask>
#include <QUrl>

// Opens an address with the system's default handler (the browser for web pages).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

class DesktopUrlOpener final : public UrlOpener
{
public:
    QCoro::Task<bool> open(QUrl url) override;
};
