#pragma once

#include <QTimer>
#include <QWidget>

namespace Ui {
class frmSplash;
}

// Shown while the program starts; gives way to the main window after 1.5 seconds.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);
    ~frmSplash() override;

    void startTimer1();
    QTimer *timer1() { return &m_timer1; }

private:
    void Form_Load();
    void Timer1_Timer();

    Ui::frmSplash *ui;
    QTimer m_timer1;
};
