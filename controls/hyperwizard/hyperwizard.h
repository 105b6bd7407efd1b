#pragma once

#include "hyperwizard/core/hyperwizardmodel.h"
#include "hyperwizard/core/sentencelayout.h"
#include "registry/controlobject.h"
#include "registry/orvctlinterfaces.h"

#include <QDate>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class FlatScrollBarStyle;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QScrollBar;
class UpDown;

// The sentence editor: a pattern with fields the user fills in place. Class identifier
// "OrvenControls.HyperWizard". The members the host calls live in the model, which hidden
// renderers may use alone; the widget lays the sentence out on its surface, word-wrapped and
// scrolled by whole lines, and opens a small editor over a field when it is clicked.
//
// Surface coordinates are pixels inside the border; ScaleWidth and ScaleHeight are its size.
class HyperWizard : public QWidget,
                 public PersistentControl,
                 public OrvenControls::_HyperWizard,
                 public OrvenControls::ControlObject
{
    Q_OBJECT
    Q_INTERFACES(OrvenControls::_HyperWizard OrvenControls::IDispatch OrvenControls::IConnectionPoint PersistentControl)
    Q_PROPERTY(QString Pattern READ Pattern WRITE setPattern)
    Q_PROPERTY(QString Value READ Value WRITE setValue)
    Q_PROPERTY(int DataCount READ DataCount)
    Q_PROPERTY(int Appearance READ Appearance WRITE setAppearance)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)

public:
    // MousePointer codes: the default arrow, and the control's own hand.
    static constexpr int DefaultPointer = 0;
    static constexpr int CustomPointer = 99;

    explicit HyperWizard(QWidget *parent = nullptr);
    ~HyperWizard() override;

    // See HyperWizardModel: the pattern filled with data as plain text; with dump, loaded too.
    Q_INVOKABLE QString Text(const QString &data = QString(), const QString &pattern = QString(),
                             bool dump = false) override;
    Q_INVOKABLE QString Data(int index, const QString &newValue = QString()) override;
    int DataCount() const override { return m_model->DataCount(); }

    QString Pattern() const override { return m_model->Pattern(); }
    void setPattern(const QString &pattern) override;
    QString Value() const override { return m_model->Value(); }
    // Always refused: ControlError 387 in design mode, 382 at run time.
    void setValue(const QString &value) override { m_model->setValue(value); }

    // 0 flat, 1 three-dimensional; the scroll bar follows. Other values: ControlError 380.
    int Appearance() const override { return m_appearance; }
    void setAppearance(int appearance) override;
    // 0 none, 1 fixed single. Other values: ControlError 380.
    int BorderStyle() const override { return m_borderStyle; }
    void setBorderStyle(int style) override;
    // The surface font. Line pitch and word gap stay as measured when the control was made.
    QFont Font() const override { return font(); }
    void setFont(const QFont &font) override;

    HyperWizardModel &model() { return *m_model; }

    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;
    void InitProperties() override;

    // Layout state, for the host's tests and the editors.
    double LineHeight() const { return m_layout.LineHeight(); }
    double SpaceWidth() const { return m_layout.SpaceWidth(); }
    int ScaleWidth() const;
    int ScaleHeight() const;
    // The surface's top left inside the border, in widget pixels.
    QPoint surfaceOrigin() const;
    // The field whose editor is open, or 0.
    int ActiveLink() const { return m_activeLink; }
    int MousePointer() const { return m_mousePointer; }
    // The field under a point of the surface, or 0.
    int LinkAt(double x, double y) const;
    // What the last layout printed, before scrolling.
    const QList<PrintedText> &printed() const { return m_layout.printed(); }

    // The constituents, named as the host's tests know them.
    QScrollBar *VScroll1() const { return m_vscroll; }
    QLineEdit *Text1() const { return m_text1; }
    QWidget *UpDown1() const;
    QComboBox *Combo1() const { return m_combo1; }
    QDateEdit *DTPicker1() const { return m_dtPicker1; }

    // Where an empty date field's editor starts when the site keeps no today of its own.
    static void setToday(std::function<QDate()> today);
    // The ambient today of the control's site, or the one set above.
    QDate ambientToday() const;

signals:
    // A persisted property was written and the host should save it.
    void propertyChanged(const QString &name);
    // An open field editor was committed (even when its value did not change).
    void Change();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Paint(QPainter *painter);
    bool layoutSurface();
    void updateScrollBar();
    void UserControl_Resize();
    void VScroll1_Change();
    void commit();
    void openEditor(double x, double y);
    void setPointer(int pointer);
    void focusChanged(QWidget *old, QWidget *now);
    bool holds(const QWidget *widget) const;
    QFont ambientFont() const;
    QFont fieldFont() const;
    void applyAppearance(int appearance);

    HyperWizardModel *m_model;
    SentenceLayout m_layout;
    int m_appearance = 1;
    int m_borderStyle = 1;
    int m_activeLink = 0;
    int m_mousePointer = DefaultPointer;
    QCursor m_hand;
    QScrollBar *m_vscroll;
    FlatScrollBarStyle *m_flatStyle; // the scroll bar's look while the surface is flat
    QLineEdit *m_text1;
    UpDown *m_upDown1;
    QComboBox *m_combo1;
    QDateEdit *m_dtPicker1;
    QFont m_pictureFont; // Picture1: measures option texts in the list's font
};
