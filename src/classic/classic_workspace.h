#pragma once

#include "app_config.h"
#include "classic_workspace_host.h"
#include "global_data.h"

#include <QWidget>

#include <memory>

class _ClassicWorkspaceState;
class ClassicPosScreen;
class PosLoadingGif;
class ProductImageCache;

// The classic touch front of one sale station. It holds the workspace state, builds the classic sale screen from
// the state's inputs on every change, and lays the loading animation over everything while a job runs (taps go
// through it to the screen, which disables its own commands). Everything under it runs in the workspace's
// language. Only what changed is painted, not the whole window.
class ClassicWorkspace final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int loadingSize = 430;
    static constexpr double loadingOpacity = 0.8;

    ClassicWorkspace(GlobalData session, PosTerminal terminal, std::shared_ptr<ClassicWorkspaceHost> host = nullptr,
                     QWidget *parent = nullptr);
    ~ClassicWorkspace() override;

    const GlobalData &session() const;
    PosTerminal terminal() const;
    _ClassicWorkspaceState &state() const { return *_state; }
    ClassicPosScreen *screen() const { return _screen; }
    PosLoadingGif *loading() const { return _loading; }
    // The cache the article pictures come from (the shared one unless set).
    void setImageCache(ProductImageCache *cache);

    // Whether the session start shows this front for the terminal kind: all kinds but stock and seller.
    static bool servesTerminal(PosTerminal terminal);
    // Makes the session start open this front for the classic kinds (the others keep theirs); each workspace opens
    // its pages through `host` (none opened when no host is given).
    static void installAsSessionFront(std::shared_ptr<ClassicWorkspaceHost> host = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    void _applyLocale();

    _ClassicWorkspaceState *_state;
    ClassicPosScreen *_screen;
    PosLoadingGif *_loading;
    QString _localeShown;
};
