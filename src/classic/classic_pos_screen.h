#pragma once

#include "classic_canvas.h"
#include "classic_pos_screen_state.h"

#include <QPointer>
#include <array>
#include <memory>

class ClassicBrandHeader;
class ClassicButton;
class ClassicTextBox;
class ClassicTicketLineDelegate;
class ClassicTicketLinesModel;
class ClassicTicketPanelView;
class ProductImageCache;
class QLineEdit;
class QListView;

// The one screen of the classic touch front, drawn on the fixed 970 x 600 canvas: brand header, operator, clock,
// the keypad's entry fields, the command buttons, the position, the customer, the open ticket with its totals,
// the keypad, the category grid and the article grid. It is a view over `ClassicPosScreenState`; the workspace
// rebuilds it with fresh inputs and receives every action through the inputs' callbacks.
class ClassicPosScreen : public ClassicCanvas
{
    Q_OBJECT
public:
    explicit ClassicPosScreen(ClassicPosInputs inputs, QWidget *parent = nullptr);
    ~ClassicPosScreen() override;

    void setInputs(ClassicPosInputs inputs);
    ClassicPosScreenState &state() { return *_state; }
    // The cache the article pictures are read from (the shared one unless set; tests give their own).
    void setImageCache(ProductImageCache *cache);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build();
    void _redraw();
    void _redrawClock();
    void _redrawGrids();
    void _redrawTicket();
    void _redrawTicketLines();

    std::unique_ptr<ClassicPosScreenState> _state;
    QPointer<ProductImageCache> _imageCache;
    QPointer<ClassicTicketPanel> _listened;

    ClassicBrandHeader *_header = nullptr;
    ClassicTextBox *_operator = nullptr;
    std::array<ClassicTextBox *, 4> _fieldLabels{};
    std::array<ClassicTextBox *, 3> _fieldValues{};
    QLineEdit *_reference = nullptr;
    ClassicTextBox *_hint = nullptr;
    std::array<ClassicButton *, 10> _commands{};
    ClassicTextBox *_clock = nullptr;
    ClassicTextBox *_access = nullptr;
    ClassicTextBox *_positionLabel = nullptr;
    ClassicTextBox *_positionBox = nullptr;
    QLineEdit *_positionInput = nullptr;
    ClassicTextBox *_customerBox = nullptr;
    ClassicTextBox *_customerName = nullptr;
    ClassicTextBox *_waiting = nullptr;
    ClassicTicketPanelView *_ticketPanel = nullptr;
    QListView *_ticketLines = nullptr;
    ClassicTicketLinesModel *_lineModel = nullptr;
    ClassicTicketLineDelegate *_lineDelegate = nullptr;
    std::array<ClassicButton *, 15> _keys{};
    std::array<ClassicButton *, 10> _categoryCells{};
    std::array<QPointer<QWidget>, 25> _articleCells{};
    std::array<QString, 25> _articleIdentity{};
    ClassicTextBox *_status = nullptr;
    ClassicBrand _shownBrand = ClassicBrand::kestrix;
};
