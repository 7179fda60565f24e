#include "url_opener.h"

#include <QDesktopServices>

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}
