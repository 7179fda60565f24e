#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Navigator;
class QWidget;

// The answer a page hands back to whoever pushed it: set once by the page (the first answer stands), read by the
// opener once the page is gone. Shared by the two, since either may outlive the other.
template<typename T>
class PageAnswer
{
public:
    static std::shared_ptr<PageAnswer> make() { return std::make_shared<PageAnswer>(); }

    // Keeps `value` unless the page answered already; false then.
    bool give(T value)
    {
        if (_value)
            return false;
        _value.emplace(std::move(value));
        return true;
    }
    bool isAnswered() const { return _value.has_value(); }
    const std::optional<T> &value() const { return _value; }

private:
    std::optional<T> _value;
};

namespace page_answer_detail {
// Settles once the page it watches is destroyed, from the event loop afterwards, never from within the page's
// destruction: whoever waits goes on when nothing of the page is left.
class PageGone final : public QObject
{
    Q_OBJECT
public:
    explicit PageGone(QWidget *page);
    bool isSettled() const { return _settled; }

signals:
    void settled();

private:
    void _settle();

    bool _settled = false;
};
} // namespace page_answer_detail

// Pushes `page` on `navigator` and ends once the page is gone (closed, or removed with the navigation history),
// resuming from the event loop after its destruction. Without a navigator the page is deleted at once.
QCoro::Task<void> pushUntilGone(Navigator *navigator, QWidget *page, QString name);

// The same for a page that answers through `answer`: gives the page's answer, or none when it went without one.
template<typename T>
QCoro::Task<std::optional<T>> pushForAnswer(Navigator *navigator, QWidget *page, QString name,
                                            std::shared_ptr<PageAnswer<T>> answer)
{
    auto gone = pushUntilGone(navigator, page, std::move(name));
    co_await gone;
    co_return answer->value();
}
