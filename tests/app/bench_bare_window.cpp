// The floor of the start-up benchmark (scripts/bench-startup): a Qt Widgets window of the program's size that paints
// once, with the same probe as the program (settled 2.5 s after that paint). Nothing else.
#include "startup_probe.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

using namespace std::chrono_literals;

namespace {
class BareWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0xe9, 0xf2, 0xf6)); }
};
} // namespace

int main(int argc, char *argv[])
{
    const bool check = StartupProbe::checkRequested(argc, argv);
    QApplication app(argc, argv);
    BareWindow window;
    window.setObjectName(QStringLiteral("bare-window"));
    window.resize(1280, 800);
    StartupProbe::install(&window, window.objectName(), check ? 0ms : StartupProbe::settleTime);
    window.show();
    return app.exec();
}
