#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class Navigator;
class QLineEdit;

// Where a scan ends up: the code, or none when the page was left without one. Resolved once.
class PosBarcodeScanResult : public QObject
{
    Q_OBJECT
public:
    bool isFinished() const { return _finished; }
    const std::optional<QString> &code() const { return _code; }
    void finish(std::optional<QString> code);

signals:
    void finished();

private:
    bool _finished = false;
    std::optional<QString> _code;
};

// A full page that takes one barcode from a scanner working as a keyboard: it types the code and ends it with
// Enter. The page returns the trimmed code once, however many Enters follow, and nothing when it is left by the
// back navigation.
class PosBarcodeScannerScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PosBarcodeScannerScreen(PosBarcodeScanResult *result = nullptr, Navigator *navigator = nullptr,
                                     QWidget *parent = nullptr);
    ~PosBarcodeScannerScreen() override;

    // Pushes the page on `navigator` (the application's when none is given) and resolves when the page closes.
    static QCoro::Task<std::optional<QString>> scan(Navigator *navigator = nullptr);

    bool popped() const { return _popped; }
    // Leaves the page without a code.
    void back();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _submit();
    void _close();

    QPointer<PosBarcodeScanResult> _result;
    Navigator *_navigator;
    QLineEdit *_codeInput;
    bool _popped = false;
};
