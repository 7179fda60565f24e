#pragma once

#include "app_config.h"
#include "global_data.h"

#include <QCoroTask>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QStackedLayout;

// Chooses the front of the terminal after a login: reads the stored configuration once (within a time
// limit) and shows, as its own content, the stock front, the seller front or the classic workspace by the
// configured terminal kind. No configuration, or none within the limit, counts as the table-zero terminal.
// The operator's rights are checked again for the kind actually shown.
class SessionStartScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds configLimit{5000};
    static constexpr double loadingSize = 300;
    static constexpr double loadingOpacity = 0.8;

    enum class Content { loading, failed, front, accessDenied };

    // Builds the front of a terminal kind.
    using FrontFactory = std::function<QWidget *(const GlobalData &, PosTerminal)>;

    explicit SessionStartScreen(GlobalData data, QWidget *parent = nullptr);

    const GlobalData &data() const { return _data; }
    Content content() const { return _content; }
    // The kind chosen once the configuration has been read.
    std::optional<PosTerminal> terminal() const { return _terminal; }
    QWidget *contentWidget() const;

    // Each front library registers the kinds it serves; a kind nobody registered shows a plain page.
    static void registerFront(PosTerminal terminal, FrontFactory factory);
    // Replaces every registration by one factory for all kinds (none restores the plain pages).
    static void setFrontFactory(FrontFactory factory);
    static QWidget *defaultFront(const GlobalData &data, PosTerminal terminal);

signals:
    void contentChanged();

private:
    QCoro::Task<void> _readConfig();
    void _show(QWidget *widget, Content content);

    GlobalData _data;
    QStackedLayout *_layout;
    Content _content = Content::loading;
    std::optional<PosTerminal> _terminal;
};
