#pragma once

#include "desk/core/dialogservice.h"

#include <QList>
#include <QQueue>

#include <functional>

// Answers message boxes and file dialogs from a script and remembers what was shown.
// A box with no scripted answer gets its default button (a retry question is given up),
// and is recorded all the same. A save dialog whose request says so asks about an existing
// file, as the real one does, with No as its default.
// Installs itself while it lives.
class ScriptedDialogService : public DialogService
{
public:
    ScriptedDialogService();
    ~ScriptedDialogService() override;

    void answer(MsgResult result) { m_answers.enqueue(result); }
    void answerFile(const QString &path) { m_files.enqueue(path); }
    // Runs while a message box or file dialog is up, before its answer: the turn of the event
    // loop that the real one makes. Given the message's text or the dialog's title.
    void whileShown(std::function<void(const QString &)> hook) { m_whileShown = std::move(hook); }

    MsgResult message(const MessageRequest &request) override;
    QString openFile(const FileRequest &request) override;
    QString saveFile(const FileRequest &request) override;
    void beep() override { ++m_beeps; }

    const QList<MessageRequest> &messages() const { return m_messages; }
    QStringList texts() const;
    QString lastText() const { return m_messages.isEmpty() ? QString() : m_messages.last().text; }
    const QList<FileRequest> &fileRequests() const { return m_fileRequests; }
    int beeps() const { return m_beeps; }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear();

private:
    QQueue<MsgResult> m_answers;
    QQueue<QString> m_files;
    QList<MessageRequest> m_messages;
    QList<FileRequest> m_fileRequests;
    std::function<void(const QString &)> m_whileShown;
    int m_beeps = 0;
};
