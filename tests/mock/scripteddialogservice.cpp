#include "scripteddialogservice.h"

#include <QFileInfo>

ScriptedDialogService::ScriptedDialogService()
{
    DialogService::setInstance(this);
}

ScriptedDialogService::~ScriptedDialogService()
{
    DialogService::setInstance(nullptr);
}

MsgResult ScriptedDialogService::message(const MessageRequest &request)
{
    m_messages.append(request);
    if (m_whileShown)
        m_whileShown(request.text);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    // An unscripted retry question is given up rather than retried for ever.
    if (request.buttons == MsgButtons::RetryCancel)
        return MsgResult::Cancel;
    if (request.buttons == MsgButtons::AbortRetryIgnore)
        return MsgResult::Abort;
    static const QList<QList<MsgResult>> order = {
        {MsgResult::Ok},
        {MsgResult::Ok, MsgResult::Cancel},
        {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore},
        {MsgResult::Yes, MsgResult::No, MsgResult::Cancel},
        {MsgResult::Yes, MsgResult::No},
        {MsgResult::Retry, MsgResult::Cancel},
    };
    const auto &list = order.at(int(request.buttons));
    return list.value(request.defaultButton, list.first());
}

QString ScriptedDialogService::openFile(const FileRequest &request)
{
    m_fileRequests.append(request);
    if (m_whileShown)
        m_whileShown(request.title);
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}

QString ScriptedDialogService::saveFile(const FileRequest &request)
{
    const QString path = openFile(request);
    // The file dialog's own question: No is its default.
    if (!path.isEmpty() && request.confirmOverwrite && QFileInfo::exists(path) &&
        message(
            {QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
             MsgButtons::YesNo, MsgIcon::Exclamation, 1}) != MsgResult::Yes)
        return QString();
    return path;
}

QStringList ScriptedDialogService::texts() const
{
    QStringList t;
    for (const auto &m : m_messages)
        t << m.text;
    return t;
}

void ScriptedDialogService::clear()
{
    m_answers.clear();
    m_files.clear();
    m_messages.clear();
    m_fileRequests.clear();
    m_whileShown = nullptr;
    m_beeps = 0;
}
