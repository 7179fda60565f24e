#pragma once

#include <QCoroTask>
#include <QWidget>

#include <exception>
#include <functional>

class QStackedLayout;

// Shows `splash` while the start-up operation runs, then `child` once it has finished without error. A failed
// run shows the failure with a retry action, which runs the operation again behind the splash.
class PosStartupGate final : public QWidget
{
    Q_OBJECT
public:
    using Initialize = std::function<QCoro::Task<void>()>;
    using ViewFactory = std::function<QWidget *()>;

    PosStartupGate(Initialize initialize, ViewFactory splash, ViewFactory child, QWidget *parent = nullptr);

    enum class Phase { running, done, failed };
    Phase phase() const { return _phase; }
    // The view shown at the moment (the splash, the child or the error page).
    QWidget *shown() const;

    // Runs the operation again; ignored while a run is in progress.
    void retry();

signals:
    void phaseChanged(PosStartupGate::Phase phase);

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<void> _run(int generation);
    void _showError(const std::exception_ptr &error);
    void _applyTexts();

    Initialize _initialize;
    ViewFactory _splashFactory;
    ViewFactory _childFactory;
    QStackedLayout *_layout;
    QWidget *_splash = nullptr;
    QWidget *_child = nullptr;
    QWidget *_errorPage = nullptr;
    std::exception_ptr _error;
    Phase _phase = Phase::running;
    int _generation = 0;
};

// The full-window splash: the splash art stretched over the window with the loading animation in the middle. The
// art (a window-sized picture, some 4 MiB decoded) is held only while the splash is shown: once the program has
// moved on to the login form it is let go, and read again if the splash comes back.
class StartupSplash final : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto artPath = "assets/classic/pos_loading_art_clean.png";
    static constexpr double gifSize = 260;
    static constexpr double gifOpacity = 0.86;

    explicit StartupSplash(QWidget *parent = nullptr);

    bool painted() const { return _painted; }
    // The decoded art, held while the splash is shown (null otherwise).
    const QPixmap &art() const { return _art; }

signals:
    // The splash has been painted for the first time.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _readArt();
    // The art stretched to the splash's current size, scaled only when that size changes.
    const QPixmap &_artForSize();

    QPixmap _art;
    QPixmap _stretched;
    bool _painted = false;
};
