#pragma once

class SettingsStore;
class SecureStore;
class Clock;
class DeviceLocale;
class UrlOpener;
class AssetSource;
class Navigator;
class Presenter;
class SmtpClient;
class FileSharer;
class SessionEnd;

// The ports the whole program shares, set once by main (and by each test with its fakes). Services that are
// plain functions reach the stores, the clock and the navigator through it. Nothing here is owned.
struct AppContext
{
    SettingsStore *settings = nullptr;
    SecureStore *secureStore = nullptr;
    Clock *clock = nullptr;
    DeviceLocale *deviceLocale = nullptr;
    UrlOpener *urlOpener = nullptr;
    AssetSource *assets = nullptr;
    Navigator *navigator = nullptr;
    Presenter *presenter = nullptr;
    SmtpClient *smtpClient = nullptr;
    FileSharer *fileSharer = nullptr;
    SessionEnd *sessionEnd = nullptr;

    static AppContext &instance();
};
