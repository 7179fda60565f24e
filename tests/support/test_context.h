#pragma once

#include "app_context.h"
#include "fakes.h"
#include "stack_navigator.h"

#include <memory>

// Installs a fresh set of fakes (and a real offscreen navigator) into AppContext for one test, and puts
// back the previous context when it ends.
struct TestContext
{
    TestContext();
    ~TestContext();
    TestContext(const TestContext &) = delete;
    TestContext &operator=(const TestContext &) = delete;

    MemorySettingsStore settings;
    MemorySecureStore secureStore;
    FakeClock clock;
    FakeDeviceLocale deviceLocale;
    FakeUrlOpener urlOpener;
    FakeFileSharer fileSharer;
    FakeAssetSource assets;
    FakePresenter presenter;
    FakeSessionEnd sessionEnd;
    std::unique_ptr<StackNavigator> navigator;

private:
    AppContext _previous;
};
