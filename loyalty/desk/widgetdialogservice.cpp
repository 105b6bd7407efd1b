#include "widgetdialogservice.h"

#include "formbase.h"
#include "module1.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBoundaryFinder>

namespace {

QMessageBox::StandardButton standardButton(MsgResult result)
{
    using SB = QMessageBox::StandardButton;
    switch (result) {
    case MsgResult::Ok:
        break;
    case MsgResult::Cancel:
        return SB::Cancel;
    case MsgResult::Abort:
        return SB::Abort;
    case MsgResult::Retry:
        return SB::Retry;
    case MsgResult::Ignore:
        return SB::Ignore;
    case MsgResult::Yes:
        return SB::Yes;
    case MsgResult::No:
        return SB::No;
    }
    return SB::Ok;
}

// The box's buttons as the dialog service orders them.
QList<QPair<QMessageBox::StandardButton, MsgResult>> buttonsOf(MsgButtons b)
{
    QList<QPair<QMessageBox::StandardButton, MsgResult>> out;
    for (const MsgResult result : ButtonsOf(b))
        out.append({standardButton(result), result});
    return out;
}

QMessageBox::Icon iconOf(MsgIcon i)
{
    switch (i) {
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box is as wide as its longest unbreakable run of text: a long path or name would make it
// wider than the screen. An invisible break opportunity every so often lets it wrap there.
QString breakable(const QString &text)
{
    constexpr int LongestRun = 40;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QString out;
    qsizetype from = 0;
    for (qsizetype at = lines.toNextBoundary(); at != -1; at = lines.toNextBoundary()) {
        for (qsizetype i = from; i < at; i += LongestRun) {
            if (i > from)
                out += QChar(0x200B); // zero width space
            out += QStringView(text).mid(i, qMin<qsizetype>(LongestRun, at - i));
        }
        from = at;
    }
    return out;
}

} // namespace

QString QtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts.at(i), QString(parts.at(i + 1)).replace(u';', u' '));
    return out.join(QStringLiteral(";;"));
}

MsgResult WidgetDialogService::message(const MessageRequest &request)
{
    const auto buttons = buttonsOf(request.buttons);
    int chosen = QMessageBox::NoButton;
    // Once the program has ended nobody is left to answer.
    if (!ProgramEnded()) {
        QWidget *asker = QApplication::activeWindow();
        QMessageBox box(iconOf(request.icon), ProgramTitle(), breakable(request.text), QMessageBox::NoButton,
                        asker);
        // No other window of the program takes input or a close request meanwhile, and the one
        // that asked is still there when the answer comes back.
        box.setWindowModality(Qt::ApplicationModal);
        const FormBase::Operation asking(asker);
        for (const auto &b : buttons)
            box.addButton(b.first);
        box.setDefaultButton(buttons.value(request.defaultButton, buttons.first()).first);
        chosen = box.exec();
    }
    for (const auto &b : buttons)
        if (b.first == chosen)
            return b.second;
    // Closed with the title bar or Escape: the box's cancelling answer.
    for (const auto &b : buttons)
        if (b.second == MsgResult::Cancel || b.second == MsgResult::No)
            return b.second;
    return buttons.first().second;
}

QString WidgetDialogService::openFile(const FileRequest &r)
{
    if (ProgramEnded())
        return QString();
    QWidget *asker = QApplication::activeWindow();
    QFileDialog dlg(asker, r.title, r.initialPath, QtFileFilter(r.filter));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setWindowModality(Qt::ApplicationModal);
    const FormBase::Operation asking(asker);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

QString WidgetDialogService::saveFile(const FileRequest &r)
{
    if (ProgramEnded())
        return QString();
    QWidget *asker = QApplication::activeWindow();
    QFileDialog dlg(asker, r.title, r.initialPath, QtFileFilter(r.filter));
    dlg.setWindowModality(Qt::ApplicationModal);
    const FormBase::Operation asking(asker);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(r.defaultExtension);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
    if (!r.initialPath.isEmpty() && !QFileInfo(r.initialPath).isDir())
        dlg.selectFile(r.initialPath);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

void WidgetDialogService::beep()
{
    QApplication::beep();
}
