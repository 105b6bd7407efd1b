#pragma once

#include <QPointer>
#include <QWidget>

// A window of the program. Child windows are shown modeless and owned by their opener,
// which stays switched off for input until the child unloads and gives it the focus back.
// A window opens with the focus on the first control of its tab order.
class FormBase : public QWidget
{
    Q_OBJECT
public:
    explicit FormBase(QWidget *parent = nullptr);

    // Shows this window owned by opener and switches the opener off for input.
    void showOwnedBy(QWidget *opener);
    // Closes the window, running its unload handler; returns false when the handler cancelled
    // or a window it owns is still open.
    bool unload();
    QWidget *opener() const { return m_opener; }
    // The window shown owned by this one and still open, or nullptr.
    FormBase *openChild() const;

    // Switches window off for input; the control that had its focus is remembered.
    static void switchOff(QWidget *window);
    // Switches window back on, activates it and gives the focus back to that control, or to
    // the first control of its tab order.
    static void switchOn(QWidget *window);
    // The first control of window's tab order that can take the focus now, or nullptr.
    static QWidget *firstTabStop(QWidget *window);

protected:
    // Runs when the window closes; set cancel to non-zero to keep it open.
    virtual void Form_Unload(int &cancel) { Q_UNUSED(cancel); }
    // Escape runs the window's Cancel or Close action.
    virtual void cancelAction() {}
    // Switches the opener back on and gives it the focus.
    void releaseOpener();

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QWidget> m_opener;
};
