#pragma once

#include "registry/orvctlinterfaces.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

// Where a window holds one control of the control library. The window's stored layout places
// and names the site and gives it the control's class identifier (its "control" property) and
// the control's persisted properties (Caption, Pattern, Text1 and the rest); the site creates
// the control by class identifier, loads it from those properties and keeps it filling the site.
// The control carries the site's name and takes the site's place in the tab order.
//
// A window talks to its controls through their interfaces: ui->hwRule->wizard()->Text(...),
// ui->btnOK->onClick(this, &frmX::btnOK_Click).
class ControlSite : public QWidget, public OrvenControls::IDispatch
{
    Q_OBJECT
    Q_INTERFACES(OrvenControls::IDispatch)
    Q_PROPERTY(QString control READ control WRITE setControl)

public:
    explicit ControlSite(QWidget *parent = nullptr);
    // A site made in code for a control no layout describes: it starts from InitProperties.
    ControlSite(const QUuid &classId, QWidget *parent);
    ~ControlSite() override;

    // The class identifier, as text with braces.
    QString control() const;
    void setControl(const QString &classId);

    // The control, created on first use. A control that cannot be created, or does not answer
    // the interface asked for below, ends the program with the start-up's message; the start-up
    // has checked that every class can be created and answers them all.
    QWidget *widget();
    OrvenControls::_HyButton *button();
    OrvenControls::_HyperWizard *wizard();
    OrvenControls::_TitleBox *banner();
    // The control's members by name or dispatch identifier.
    OrvenControls::IDispatch *object();

    // Calls handler each time the button raises Click, for as long as context lives.
    void onClick(QObject *context, std::function<void()> handler);
    template <class Window> void onClick(Window *window, void (Window::*handler)())
    {
        onClick(window, [window, handler] { (window->*handler)(); });
    }

    // Whether the focus is in a constituent of a hosted control (an open field editor of a
    // sentence) rather than on a control itself.
    static bool inConstituent(const QWidget *focus);

    // The ambient property the control reads from its site: the program's today.
    qint32 GetIDsOfNames(const QString &name, qint32 *dispId) override;
    qint32 Invoke(qint32 dispId, OrvenControls::InvokeKind kind, QVariantList &args,
                  QVariant *result) override;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void create();
    void placeConstituentsAfter(QWidget *control);
    template <class Interface> Interface *as();

    QUuid m_classId;
    QPointer<QWidget> m_control;
    bool m_describedByLayout = true;
};
