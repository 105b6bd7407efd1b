/*
 * Stands in for the program's dialogs and is the installed DialogService from construction to
 * destruction. Each call records its request and runs the whileShown hook, then takes the next
 * scripted answer or falls back to a default.
 */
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
    // Answers are used in the order they were queued, one per box, whichever box asks.
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    // Unscripted, as nobody answers it: a retry question is given up rather than retried for ever.
    return UnansweredResult(request);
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
    // Goes through openFile, so the path is recorded and dequeued the same way. The overwrite
    // question is itself a message: it is recorded, runs the hook and uses up a scripted answer.
    // Anything but Yes returns an empty path, as a cancelled dialog does.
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
    // The hook is dropped too, so it no longer runs for later dialogs.
    m_whileShown = nullptr;
    m_beeps = 0;
}
