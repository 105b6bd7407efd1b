#pragma once

#include "desk/core/dialogservice.h"

// The dialog service of the running program: real message boxes and file dialogs.
class WidgetDialogService : public DialogService
{
public:
    MsgResult message(const MessageRequest &request) override;
    QString openFile(const FileRequest &request) override;
    QString saveFile(const FileRequest &request) override;
    void beep() override;
};

// "Description|*.a|Other|*.b" as Qt writes file filters.
QString QtFileFilter(const QString &filter);
