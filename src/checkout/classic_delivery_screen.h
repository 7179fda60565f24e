#pragma once

#include "classic_canvas.h"
#include "classic_delivery_screen_state.h"

#include <QCoroTask>

#include <memory>

class ClassicBrandHeader;
class ClassicButton;
class ClassicDeliveryMap;
class ClassicTextBox;
class Navigator;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The delivery page, drawn on the 970 x 600 canvas: the customer, the address input with its locate and clear
// keys, the customer's addresses from the server, the map of the located address, and the key that opens the
// address in the browser. It changes nothing and gives nothing back; its back key closes it.
class ClassicDeliveryScreen : public ClassicCanvas
{
    Q_OBJECT
public:
    ClassicDeliveryScreen(GlobalData data, std::optional<PosEntitySearchResult> entity, ClassicBrand brand,
                          Navigator *navigator = nullptr, QWidget *parent = nullptr);
    ~ClassicDeliveryScreen() override;

    _ClassicDeliveryScreenState &state() { return *_state; }

    // Pushes the page on `navigator` and ends when it is gone.
    static QCoro::Task<void> open(Navigator *navigator, GlobalData data, std::optional<PosEntitySearchResult> entity,
                                  ClassicBrand brand);
    void pop();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build();
    void _redraw();
    // The scrolling list of the addresses (none shown when there are none).
    void _addressList();
    ClassicTextBox *_textBox(const QString &name, const QRectF &rect, qreal size, bool bold = false);

    std::unique_ptr<_ClassicDeliveryScreenState> _state;
    Navigator *_navigator;
    bool _popped = false;

    ClassicBrandHeader *_header = nullptr;
    ClassicTextBox *_title = nullptr;
    ClassicButton *_back = nullptr;
    ClassicTextBox *_heading = nullptr;
    ClassicTextBox *_entityCaption = nullptr;
    ClassicTextBox *_entityLine = nullptr;
    ClassicTextBox *_addressCaption = nullptr;
    QLineEdit *_address = nullptr;
    ClassicButton *_locate = nullptr;
    ClassicButton *_clear = nullptr;
    QScrollArea *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
    QList<ClassicDeliveryAddress> _shownAddresses;
    ClassicDeliveryMap *_map = nullptr;
    ClassicButton *_browser = nullptr;
    QWidget *_progress = nullptr;
    ClassicTextBox *_message = nullptr;
};
