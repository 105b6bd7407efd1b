#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

// Every message box, file dialog and beep of the program goes through this service, so the
// windows stay thin and tests answer the questions by script.
enum class MsgButtons
{
    Ok,
    OkCancel,
    AbortRetryIgnore,
    YesNoCancel,
    YesNo,
    RetryCancel
};
enum class MsgIcon
{
    None,
    Critical,
    Question,
    Exclamation,
    Information
};
enum class MsgResult
{
    Ok,
    Cancel,
    Abort,
    Retry,
    Ignore,
    Yes,
    No
};

struct MessageRequest
{
    QString text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    int defaultButton = 0; // position among the buttons, first = 0
};

struct FileRequest
{
    QString title;
    QString filter;           // "Description|*.ext|Description|*.ext"
    QString defaultExtension; // without the dot
    QString initialPath;      // folder or file proposed
    // The save dialog asks its own question about an existing file only when this is set: the
    // program's saves replace the chosen file, and a caller that must ask asks in its own words.
    bool confirmOverwrite = false;
};

class DialogService
{
public:
    virtual ~DialogService() = default;

    virtual MsgResult message(const MessageRequest &request) = 0;
    // The chosen file's full path, or "" when cancelled.
    virtual QString openFile(const FileRequest &request) = 0;
    virtual QString saveFile(const FileRequest &request) = 0;
    virtual void beep() = 0;

    static DialogService &instance();
    // Not owned; nullptr puts back the service that answers nothing (every box gets its
    // default button), which is what a program without windows gets.
    static void setInstance(DialogService *service);
};

// The buttons of a box, in the order they stand: a request's default button is a position here.
QList<MsgResult> ButtonsOf(MsgButtons buttons);
// What a box gives that nobody answers: its default button, except that a retry question is given
// up, so that nothing loops on it.
MsgResult UnansweredResult(const MessageRequest &request);

// The message box title of the program.
QString ProgramTitle();

// Shorthand for the common case.
MsgResult MsgBox(const QString &text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                 int defaultButton = 0);
// What could not be done, then why in words (never the statement, which goes to standard error).
void ShowFailure(const QString &what, const std::exception &e, MsgIcon icon = MsgIcon::Exclamation);
void Beep();
