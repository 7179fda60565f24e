#pragma once

#include "classic_terminal_selector_state.h"
#include "page_answer.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class Navigator;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// The table selector of the table terminals: the keypad with the number field and the open key beside (or, when
// narrow, above) the grid of the company's tables, each free or with its open total. It pops the chosen table
// number; its back key pops nothing. A view over ClassicTerminalSelectorState.
class ClassicTerminalSelectorScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sideBySideWidth = 600;
    static constexpr int keypadWidth = 280;
    static constexpr int maxContentWidth = 980;
    static constexpr int tableButtonWidth = 96;
    static constexpr int tableButtonHeight = 64;
    static constexpr int gridSpacing = 8;

    ClassicTerminalSelectorScreen(GlobalData data, PosTerminal terminal, QString initialNumber, QString documentType,
                                  int tableCount, Navigator *navigator = nullptr, QWidget *parent = nullptr);
    ~ClassicTerminalSelectorScreen() override;

    ClassicTerminalSelectorState &state() { return *_state; }

    // Pushes the selector on `navigator` and ends when it is gone, with the table chosen (none: the back key, or
    // the page removed with the navigation history).
    static QCoro::Task<std::optional<QString>> open(Navigator *navigator, GlobalData data, PosTerminal terminal,
                                                    QString initialNumber, QString documentType, int tableCount);

    // Leaves the page with `table` (none: the back key).
    void pop(std::optional<QString> table);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build();
    void _redraw();
    void _redrawTables();
    void _arrange();
    int _gridColumns() const;

    std::unique_ptr<ClassicTerminalSelectorState> _state;
    Navigator *_navigator;
    std::shared_ptr<PageAnswer<QString>> _answer = PageAnswer<QString>::make();
    bool _popped = false;

    QLabel *_title = nullptr;
    QPushButton *_back = nullptr;
    QPushButton *_refresh = nullptr;
    QLabel *_numberLabel = nullptr;
    QLineEdit *_number = nullptr;
    QList<QPushButton *> _keys;
    QPushButton *_open = nullptr;
    QLabel *_message = nullptr;
    QWidget *_content = nullptr;
    QBoxLayout *_columns = nullptr;
    QStackedWidget *_tableArea = nullptr;
    QProgressBar *_spinner = nullptr;
    QLabel *_noTables = nullptr;
    QWidget *_readFailed = nullptr;
    QLabel *_readFailedText = nullptr;
    QPushButton *_retry = nullptr;
    QScrollArea *_tableScroll = nullptr;
    QWidget *_tableGrid = nullptr;
    QGridLayout *_tableLayout = nullptr;
    QList<QPushButton *> _tableButtons;
    QStringList _shownTables;
    int _shownColumns = 0;
    // What the buttons were last drawn with.
    QHash<QString, ClassicTableStatus> _shownOpen;
    bool _shownLoading = false;
    QString _shownWords; // the words of the buttons, in the language shown
};
