#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// A window of the program. Child windows are shown modeless and owned by their opener,
// which stays switched off for input until the child unloads and gives it the focus back.
// A window opens with the focus on the first control of its tab order.
class FormBase : public QWidget
{
    Q_OBJECT
public:
    explicit FormBase(QWidget *parent = nullptr);

    // Held by a window for as long as one of its operations runs (an update with its reward
    // check, a save, a delete, an import, an export, a backup or a restore), across every
    // message box and every turn of the event loop the operation makes. Meanwhile a close
    // request is refused and the window comes forward instead; the window's own unload at the
    // end of the operation still closes it, but the window is deleted only once the operation
    // has returned. Any widget may be given: only a program window is guarded, but every
    // operation counts for operationUnderWay().
    class Operation
    {
    public:
        explicit Operation(QWidget *window);
        ~Operation();
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        QPointer<FormBase> m_form;
    };

    // True while an operation of this window runs.
    bool busy() const { return m_operations > 0; }
    // True while an operation of any window runs, or a message box or file dialog is up.
    static bool operationUnderWay();
    // Runs done now when no operation is under way, else as soon as the last one has ended.
    static void whenIdle(std::function<void()> done);

    // Shows this window owned by opener and, unless told otherwise, switches the opener off
    // for input until this window unloads.
    void showOwnedBy(QWidget *opener, bool switchOpenerOff = true);
    // Closes the window, running its unload handler; returns false when the handler cancelled
    // or a window it owns is still open.
    bool unload();
    QWidget *opener() const { return m_opener; }
    // The window shown owned by this one and still open, or nullptr.
    FormBase *openChild() const;
    // The innermost open window of the chain that keeps window switched off, or nullptr.
    static FormBase *innermostChild(const QWidget *window);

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
    // Switches the opener back on and gives it the focus, unless another window it owns still
    // keeps it off: that window comes forward instead.
    void releaseOpener();

    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The window shown owned by window and still open, other than except; with keepingOff,
    // only one that keeps window switched off.
    static FormBase *openChildOf(const QWidget *window, bool keepingOff, const QWidget *except = nullptr);
    // The innermost open window of the chain that keeps this one off, else this window, raised
    // and given the keyboard.
    void bringForward();

    QPointer<QWidget> m_opener;
    bool m_keepsOpenerOff = true;
    int m_operations = 0;
    // Set by unload(): the window's own close, which its running operation may make.
    bool m_unloading = false;
    // Closed by its own operation: deleted once that operation has returned.
    bool m_deletePending = false;
};
