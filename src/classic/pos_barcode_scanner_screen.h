#pragma once

#include "page_answer.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class Navigator;
class QLineEdit;

// A full page that takes one barcode from a scanner working as a keyboard: it types the code and ends it with
// Enter. The page returns the trimmed code once, however many Enters follow, and nothing when it is left by the
// back navigation.
class PosBarcodeScannerScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PosBarcodeScannerScreen(Navigator *navigator = nullptr, QWidget *parent = nullptr);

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

    std::shared_ptr<PageAnswer<QString>> _code = PageAnswer<QString>::make();
    Navigator *_navigator;
    QLineEdit *_codeInput;
    bool _popped = false;
};
