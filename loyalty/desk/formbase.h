#pragma once

#include <QPointer>
#include <QWidget>

// A window of the program. Child windows are shown modeless and owned by their opener,
// which stays switched off for input until the child unloads and gives it the focus back.
class FormBase : public QWidget
{
    Q_OBJECT
public:
    explicit FormBase(QWidget *parent = nullptr);

    // Shows this window owned by opener and switches the opener off for input.
    void showOwnedBy(QWidget *opener);
    // Closes the window, running its unload handler; returns false when the handler cancelled.
    bool unload();
    QWidget *opener() const { return m_opener; }

protected:
    // Runs when the window closes; set cancel to non-zero to keep it open.
    virtual void Form_Unload(int &cancel) { Q_UNUSED(cancel); }
    // Escape runs the window's Cancel or Close action.
    virtual void cancelAction() {}
    // Switches the opener back on and gives it the focus.
    void releaseOpener();

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QWidget> m_opener;
};
