/*
 * Points the shared AppContext at this object's own members. The old context is copied first and
 * put back in the destructor body, before those members are destroyed.
 */
#include "test_context.h"

TestContext::TestContext() : navigator(std::make_unique<StackNavigator>()), _previous(AppContext::instance())
{
    clock.setLocal(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), 0);
    auto &c = AppContext::instance();
    c.settings = &settings;
    c.secureStore = &secureStore;
    c.clock = &clock;
    c.deviceLocale = &deviceLocale;
    c.urlOpener = &urlOpener;
    c.fileSharer = &fileSharer;
    c.assets = &assets;
    c.navigator = navigator.get();
    c.presenter = &presenter;
    c.sessionEnd = &sessionEnd;
}

TestContext::~TestContext()
{
    AppContext::instance() = _previous;
}
