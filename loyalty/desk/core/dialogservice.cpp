/*
 * Routes every message box, file dialog and beep through one swappable DialogService. When no
 * window service is set, a silent service answers each box with its default. ButtonsOf lists a
 * box's buttons in order and UnansweredResult picks what an unanswered box returns. MsgBox,
 * ShowFailure and Beep forward to whichever service instance() returns at the moment of the call.
 */
#include "dialogservice.h"

#include "database.h"
#include "failurereason.h"

// MsgButtons::Ok, and any value the switch does not name, fall through to the single Ok button at
// the end.
QList<MsgResult> ButtonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        break;
    case MsgButtons::OkCancel:
        return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore:
        return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::YesNoCancel:
        return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::YesNo:
        return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::RetryCancel:
        return {MsgResult::Retry, MsgResult::Cancel};
    }
    return {MsgResult::Ok};
}

MsgResult UnansweredResult(const MessageRequest &request)
{
    // Retry questions give up rather than retry: RetryCancel yields Cancel and AbortRetryIgnore
    // yields Abort, whatever the default. A caller that repeats on Retry therefore stops when
    // nobody answers.
    if (request.buttons == MsgButtons::RetryCancel)
        return MsgResult::Cancel;
    if (request.buttons == MsgButtons::AbortRetryIgnore)
        return MsgResult::Abort;
    const QList<MsgResult> buttons = ButtonsOf(request.buttons);
    // ButtonsOf always returns at least one button, so first() exists. An out-of-range default
    // falls back to it: YesNo with defaultButton 5 gives Yes.
    return buttons.value(request.defaultButton, buttons.first());
}

namespace {

class SilentDialogService : public DialogService
{
public:
    // Nobody can answer: a program without windows.
    MsgResult message(const MessageRequest &r) override { return UnansweredResult(r); }
    QString openFile(const FileRequest &) override { return QString(); }
    QString saveFile(const FileRequest &) override { return QString(); }
    void beep() override {}
};

SilentDialogService silent;
// The silent service lives as long as the program, so setInstance(nullptr) always leaves current
// pointing at a live object.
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
    // The box gets only the worded reason, plus DamagedDatabaseAdvice's text on its own line when
    // that text is not empty. The statement and codes went to the log just before.
    MsgBox(what + QStringLiteral("\n\n") + FailureReason(e) + (advice.isEmpty() ? QString() : u'\n' + advice),
           MsgButtons::Ok, icon);
}

void Beep()
{
    DialogService::instance().beep();
}
