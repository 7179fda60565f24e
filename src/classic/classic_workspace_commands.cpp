#include "classic_workspace_state.h"

#include "app_context.h"
#include "classic_keypad.h"
#include "pos_error.h"
#include "presenter.h"

QCoro::Task<void> _ClassicWorkspaceState::_action(QString command, ClassicKeypad &keypad, QString positionText)
{
    if (_busy)
        co_return;
    if (command == u"Inserir" || command == u"Eliminar") {
        _mode = command == u"Inserir" ? insertMode : deleteMode;
        _rebuild();
        const QString reference = keypad.value(ClassicField::reference).trimmed();
        if (reference.isEmpty())
            co_return;
        const ClassicArticle article{reference, reference, QString(), std::nullopt};
        try {
            auto insert = _insert(article, keypad, positionText);
            co_await insert;
        } catch (const std::exception &error) {
            qCDebug(lcClassicWorkspace) << "entry refused:" << errorText(error);
        }
    }
}

QCoro::Task<void> _ClassicWorkspaceState::_choosePosition()
{
    co_return;
}

QCoro::Task<void> _ClassicWorkspaceState::_positionSubmitted(QString text)
{
    co_return;
}

QCoro::Task<void> _ClassicWorkspaceState::_category(QString code)
{
    QPointer<_ClassicWorkspaceState> alive(this);
    const int request = ++_categoryRequest;
    if (_shown) {
        _articles.clear();
        _rebuild();
    }
    const std::shared_ptr<ClassicPosRepository> source = repository();
    try {
        auto read = source->articles(code);
        const ClassicArticles articles = co_await read;
        if (!stillShown(alive) || request != _categoryRequest)
            co_return;
        _articles = articles;
        _rebuild();
    } catch (...) {
        if (!stillShown(alive) || request != _categoryRequest)
            co_return;
        _message = _text().message(std::current_exception());
        _rebuild();
    }
}

QCoro::Task<void> _ClassicWorkspaceState::_others()
{
    co_return;
}

QCoro::Task<void> _ClassicWorkspaceState::_notice(QString title, QString text)
{
    auto *presenter = AppContext::instance().presenter;
    if (!presenter)
        co_return;
    const QString ok = _text().ui(QStringLiteral("ok"));
    auto alert = presenter->alert(title, text, ok);
    co_await alert;
}
