#include "release_after_paint.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// Carries what it holds to the end of its delivery, where the event and what it holds are deleted.
class HeldUntilPainted final : public QEvent
{
public:
    explicit HeldUntilPainted(std::shared_ptr<void> held) : QEvent(kind()), _held(std::move(held)) {}

    static QEvent::Type kind()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

private:
    std::shared_ptr<void> _held;
};

} // namespace

void releaseHeldAfterPaint(std::shared_ptr<void> held)
{
    QCoreApplication *const application = QCoreApplication::instance();
    if (!application)
        return;
    // Qt asks for a paint at LowEventPriority; this comes after the one asked for meanwhile.
    QCoreApplication::postEvent(application, new HeldUntilPainted(std::move(held)), Qt::LowEventPriority - 1);
}
