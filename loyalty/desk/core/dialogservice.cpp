#include "dialogservice.h"

#include "database.h"
#include "failurereason.h"

namespace {

MsgResult buttonAt(MsgButtons buttons, int index)
{
    static const QList<QList<MsgResult>> order = {
        {MsgResult::Ok},
        {MsgResult::Ok, MsgResult::Cancel},
        {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore},
        {MsgResult::Yes, MsgResult::No, MsgResult::Cancel},
        {MsgResult::Yes, MsgResult::No},
        {MsgResult::Retry, MsgResult::Cancel},
    };
    const auto &list = order.at(int(buttons));
    return list.value(index, list.first());
}

class SilentDialogService : public DialogService
{
public:
    // Nobody can answer: take the default, except that a retry question is given up, so a
    // program without windows never loops on it.
    MsgResult message(const MessageRequest &r) override
    {
        if (r.buttons == MsgButtons::RetryCancel)
            return MsgResult::Cancel;
        if (r.buttons == MsgButtons::AbortRetryIgnore)
            return MsgResult::Abort;
        return buttonAt(r.buttons, r.defaultButton);
    }
    QString openFile(const FileRequest &) override { return QString(); }
    QString saveFile(const FileRequest &) override { return QString(); }
    void beep() override {}
};

SilentDialogService silent;
DialogService *current = &silent;

} // namespace

DialogService &DialogService::instance()
{
    return *current;
}

void DialogService::setInstance(DialogService *service)
{
    current = service ? service : &silent;
}

QString ProgramTitle()
{
    return QStringLiteral("Brightstub Loyalty");
}

MsgResult MsgBox(const QString &text, MsgButtons buttons, MsgIcon icon, int defaultButton)
{
    return DialogService::instance().message({text, buttons, icon, defaultButton});
}

void ShowFailure(const QString &what, const std::exception &e, MsgIcon icon)
{
    LogFailure(what, e);
    const QString advice = DamagedDatabaseAdvice(e);
    MsgBox(what + QStringLiteral("\n\n") + FailureReason(e) + (advice.isEmpty() ? QString() : u'\n' + advice),
           MsgButtons::Ok, icon);
}

void Beep()
{
    DialogService::instance().beep();
}
