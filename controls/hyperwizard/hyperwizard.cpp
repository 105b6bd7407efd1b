#include "hyperwizard.h"

#include "cursors/monochromecursor.h"
#include "registry/olecolor.h"
#include "registry/storedvalue.h"
#include "hyperwizard/core/wizardtoken.h"

#include "flatscrollbarstyle.h"
#include "updown.h"
#include "hyperwizard/core/controlerror.h"
#include "hyperwizard/core/wizarddate.h"
#include "hyperwizard/core/wizardvalue.h"
#include "common/splitescaped.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <qdrawutil.h>

#include <optional>

using namespace WizardValue;

namespace {

using OrvenControls::StoredProperty;
using OrvenControls::VarType;

// In the order they are written. "Font" has no fixed default: the host's font. The stored text
// has no member; it is text as the others are.
const QList<StoredProperty> &persistedProperties()
{
    static const QList<StoredProperty> table = {
        {"Text", VarType::String, QString()},    {"Value", VarType::String, QString()},
        {"Pattern", VarType::String, QString()}, {"Appearance", VarType::Int16, 1},
        {"BorderStyle", VarType::Int16, 1},      {"Font", VarType::Font, QVariant()},
    };
    return table;
}

// Appearance (flat or three-dimensional) and BorderStyle (none or fixed single) are two-valued
// settings of the surface, which refuses any other value.
int surfaceSetting(int value)
{
    if (value != 0 && value != 1)
        throw ControlError(ControlError::InvalidPropertyValue);
    return value;
}

QFont designFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    return font;
}

std::function<QDate()> &todaySource()
{
    static std::function<QDate()> today = [] { return QDate::currentDate(); };
    return today;
}

// The surface's TextWidth in the three styles the sentence prints in.
class FontMeasure : public TextMeasure
{
public:
    FontMeasure(const QFont &plain, const QFont &bold, const QFont &field, QPaintDevice *device)
        : m_plain(plain, device), m_bold(bold, device), m_field(field, device)
    {
    }

    double TextWidth(const QString &text, WizardToken::Type style) const override
    {
        switch (style) {
        case WizardToken::Type::Bold:
            return m_bold.horizontalAdvance(text);
        case WizardToken::Type::Field:
            return m_field.horizontalAdvance(text);
        case WizardToken::Type::Run:
            break;
        }
        return m_plain.horizontalAdvance(text);
    }

private:
    QFontMetricsF m_plain;
    QFontMetricsF m_bold;
    QFontMetricsF m_field;
};

QFont boldOf(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

} // namespace

HyperWizard::HyperWizard(QWidget *parent)
    : QWidget(parent), ControlObject(this), m_model(new HyperWizardModel(this)),
      m_layout(QFontMetricsF(designFont()).height(), QFontMetricsF(designFont()).horizontalAdvance(u' ')),
      m_hand(MonochromeCursor(QStringLiteral(":/orvctl/HAND"))),
      m_vscroll(new QScrollBar(Qt::Vertical, this)), m_flatStyle(new FlatScrollBarStyle),
      m_text1(new QLineEdit(this)), m_upDown1(new UpDown(this)), m_combo1(new QComboBox(this)),
      m_dtPicker1(new QDateEdit(this))
{
    QWidget::setFont(designFont());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_flatStyle->setParent(this);
    m_vscroll->setRange(0, 0);
    m_vscroll->setSingleStep(1);
    m_vscroll->setPageStep(1);
    m_vscroll->setEnabled(false);
    applyAppearance(m_appearance);
    connect(m_vscroll, &QScrollBar::valueChanged, this, &HyperWizard::VScroll1_Change);

    m_text1->hide();
    m_text1->resize(m_text1->width(), m_text1->sizeHint().height());
    m_text1->installEventFilter(this);
    m_upDown1->setBuddy(m_text1);
    m_upDown1->resize(SentenceLayout::ScrollBarWidth, m_text1->height() - 4);
    m_upDown1->setEnabled(false);
    m_upDown1->hide();
    m_combo1->setEditable(false);
    m_combo1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_combo1->hide();
    m_combo1->installEventFilter(this);
    m_dtPicker1->setCalendarPopup(true);
    m_dtPicker1->setDisplayFormat(QStringLiteral("d-MMM-yyyy"));
    m_dtPicker1->resize(m_dtPicker1->width(), m_dtPicker1->sizeHint().height());
    m_dtPicker1->hide();
    m_dtPicker1->installEventFilter(this);

    connect(m_model, &HyperWizardModel::propertyChanged, this, &HyperWizard::propertyChanged);
    connect(m_model, &HyperWizardModel::repaintRequested, this, [this] {
        // A hidden editor (a window's renderer of rule sentences) is laid out by the model
        // alone; the surface is placed again when it paints.
        if (!isVisible())
            return;
        layoutSurface();
        update();
    });
    connect(qApp, &QApplication::focusChanged, this, &HyperWizard::focusChanged);
    UserControl_Resize();
}

// Deleting the editors may move the focus; this half of the control is gone by then.
HyperWizard::~HyperWizard()
{
    disconnect(qApp, nullptr, this, nullptr);
}

QString HyperWizard::Text(const QString &data, const QString &pattern, bool dump)
{
    // Loading replaces the fields: an editor still open belongs to the sentence that goes, and
    // storing it later would write its value into whatever field took its place.
    if (dump)
        commit();
    return m_model->Text(data, pattern, dump);
}

// A write changes the sentence under an open editor: it is stored first, as a load does.
QString HyperWizard::Data(int index, const QString &newValue)
{
    if (newValue.startsWith(u'^'))
        commit();
    return m_model->Data(index, newValue);
}

void HyperWizard::setPattern(const QString &pattern)
{
    commit();
    m_model->setPattern(pattern);
}

void HyperWizard::setAppearance(int appearance)
{
    m_appearance = surfaceSetting(appearance);
    applyAppearance(appearance);
    emit propertyChanged(QStringLiteral("Appearance"));
    // The border is drawn by the surface, so the inner size may change with it.
    UserControl_Resize();
    update();
}

void HyperWizard::setBorderStyle(int style)
{
    m_borderStyle = surfaceSetting(style);
    emit propertyChanged(QStringLiteral("BorderStyle"));
    UserControl_Resize();
    update();
}

void HyperWizard::setFont(const QFont &font)
{
    QWidget::setFont(font);
    emit propertyChanged(QStringLiteral("Font"));
    layoutSurface();
    update();
}

// The scroll bar is flat (its own Appearance 1) on a flat surface, three-dimensional (0) on
// a three-dimensional one.
void HyperWizard::applyAppearance(int appearance)
{
    m_vscroll->setProperty("Appearance", appearance == 0 ? 1 : 0);
    m_vscroll->setStyle(appearance == 0 ? m_flatStyle : nullptr);
}

// Loading puts every value straight into place: nothing is marked changed or laid out. A value
// the property would refuse leaves it at its default; the editor has no handler of its own, so
// the first refusal reaches the host once the rest is loaded.
void HyperWizard::ReadProperties(const PropertyBag &bag)
{
    std::optional<ControlError> refused;
    for (const StoredProperty &p : persistedProperties()) {
        const QString name = QString::fromLatin1(p.name);
        QVariant value = name == u"Font" ? QVariant(ambientFont()) : p.defaultValue;
        if (bag.contains(name)) {
            try {
                const QVariant stored = OrvenControls::ReadStoredValue(this, p, bag.read(name, value));
                if (name == u"Appearance" || name == u"BorderStyle")
                    surfaceSetting(stored.toInt());
                value = stored;
            } catch (const ControlError &e) {
                if (!refused)
                    refused = e;
            }
        }
        if (name == u"Text") {
            m_model->loadStoredText(value.toString());
        } else if (name == u"Value") {
            m_model->loadValue(value.toString());
        } else if (name == u"Pattern") {
            m_model->loadPattern(value.toString());
        } else if (name == u"Appearance") {
            m_appearance = value.toInt();
            applyAppearance(m_appearance);
        } else if (name == u"BorderStyle") {
            m_borderStyle = value.toInt();
        } else if (name == u"Font") {
            QWidget::setFont(value.value<QFont>());
        }
    }
    UserControl_Resize();
    if (refused)
        throw *refused;
}

void HyperWizard::WriteProperties(PropertyBag &bag) const
{
    for (const StoredProperty &p : persistedProperties()) {
        const QString name = QString::fromLatin1(p.name);
        QVariant value;
        QVariant defaultValue = p.defaultValue;
        if (name == u"Text") {
            value = m_model->storedText();
        } else if (name == u"Value") {
            value = m_model->Value();
        } else if (name == u"Pattern") {
            value = m_model->Pattern();
        } else if (name == u"Appearance") {
            value = m_appearance;
        } else if (name == u"BorderStyle") {
            value = m_borderStyle;
        } else if (name == u"Font") {
            value = font();
            defaultValue = ambientFont();
        }
        bag.write(name, value, defaultValue);
    }
}

// A new instance on a host: empty texts, no pattern, and the host's font, all set in place.
void HyperWizard::InitProperties()
{
    m_model->loadStoredText(QString());
    m_model->loadValue(QString());
    m_model->loadPattern(QString());
    QWidget::setFont(ambientFont());
}

QFont HyperWizard::ambientFont() const
{
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

QFont HyperWizard::fieldFont() const
{
    QFont field = font();
    field.setUnderline(true);
    return field;
}

QDate HyperWizard::ambientToday() const
{
    // The site the control sits on may keep a today of its own (a host whose clock is scripted).
    if (auto *site = qobject_cast<OrvenControls::IDispatch *>(parentWidget())) {
        QVariantList none;
        QVariant today;
        if (HResult::succeeded(site->Invoke(OrvenControls::DISPID_AMBIENT_TODAY,
                                            OrvenControls::InvokeKind::PropertyGet, none, &today)) &&
            today.metaType().id() == QMetaType::QDate && today.toDate().isValid())
            return today.toDate();
    }
    return todaySource()();
}

void HyperWizard::setToday(std::function<QDate()> today)
{
    todaySource() = today ? std::move(today) : [] { return QDate::currentDate(); };
}

QWidget *HyperWizard::UpDown1() const
{
    return m_upDown1;
}

QPoint HyperWizard::surfaceOrigin() const
{
    const int border = m_borderStyle == 0 ? 0 : (m_appearance == 1 ? 2 : 1);
    return QPoint(border, border);
}

int HyperWizard::ScaleWidth() const
{
    return width() - 2 * surfaceOrigin().x();
}

int HyperWizard::ScaleHeight() const
{
    return height() - 2 * surfaceOrigin().y();
}

int HyperWizard::LinkAt(double x, double y) const
{
    return m_model->LinkAt(x, y, m_vscroll->value(), LineHeight());
}

// Lays the sentence out anew, places it on the surface and sizes the scroll bar. False when
// there is nothing to draw: no pattern, or a pattern the data does not fit, which stops the
// paint as it stops the host's call.
bool HyperWizard::layoutSurface()
{
    if (m_model->Segments().isEmpty())
        return false;
    try {
        const QList<WizardToken> tokens = m_model->layout();
        const FontMeasure measure(font(), boldOf(font()), fieldFont(), this);
        m_layout.place(*m_model, tokens, measure, ScaleWidth());
    } catch (const ControlError &) {
        return false;
    }
    updateScrollBar();
    return true;
}

// Scrolling is by whole lines. Sizing the bar is part of the layout, not a scroll by the user,
// so it commits no editor.
void HyperWizard::updateScrollBar()
{
    const QSignalBlocker block(m_vscroll);
    const int h = m_layout.height();
    if (SentenceLayout::fits(h, ScaleHeight(), LineHeight())) {
        m_vscroll->setValue(0);
        m_vscroll->setMaximum(0);
        m_vscroll->setEnabled(false);
    } else {
        m_vscroll->setMaximum(SentenceLayout::scrollMaximum(h, ScaleHeight(), LineHeight()));
        m_vscroll->setEnabled(true);
    }
}

void HyperWizard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(&painter);
}

void HyperWizard::Paint(QPainter *painter)
{
    painter->fillRect(rect(), palette().color(QPalette::Window));
    if (m_borderStyle == 1) {
        if (m_appearance == 1) {
            qDrawWinPanel(painter, rect(), palette(), true);
        } else {
            painter->setPen(palette().color(QPalette::WindowText));
            painter->drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    if (!layoutSurface())
        return;

    const QPoint origin = surfaceOrigin();
    painter->translate(origin);
    painter->setClipRect(QRect(0, 0, ScaleWidth(), ScaleHeight()));

    const QFont plain = font();
    const QFont bold = boldOf(plain);
    const QFont field = fieldFont();
    const double scrolled = m_vscroll->value() * LineHeight();
    // Runs print in the surface's colour until the first field; each field leaves black behind.
    QColor fore = palette().color(QPalette::WindowText);
    const double plainAscent = QFontMetricsF(plain, this).ascent();
    const double boldAscent = QFontMetricsF(bold, this).ascent();
    const double fieldAscent = QFontMetricsF(field, this).ascent();
    for (const PrintedText &piece : m_layout.printed()) {
        const QFont *f = &plain;
        double ascent = plainAscent;
        QColor colour = fore;
        if (piece.type == WizardToken::Type::Bold) {
            f = &bold;
            ascent = boldAscent;
        } else if (piece.type == WizardToken::Type::Field) {
            f = &field;
            ascent = fieldAscent;
            colour = FromOleColor(SentenceLayout::LinkColor);
            fore = Qt::black;
        }
        painter->setFont(*f);
        painter->setPen(colour);
        // The pen is the top of the text cell.
        painter->drawText(QPointF(piece.x, piece.y - scrolled + ascent), piece.text);
    }
}

void HyperWizard::resizeEvent(QResizeEvent *)
{
    UserControl_Resize();
    update();
}

void HyperWizard::UserControl_Resize()
{
    const QPoint origin = surfaceOrigin();
    m_vscroll->setGeometry(origin.x() + ScaleWidth() - SentenceLayout::ScrollBarWidth, origin.y(),
                           SentenceLayout::ScrollBarWidth, qMax(0, ScaleHeight()));
}

void HyperWizard::VScroll1_Change()
{
    commit();
    update();
}

void HyperWizard::setPointer(int pointer)
{
    if (pointer == m_mousePointer)
        return;
    m_mousePointer = pointer;
    if (pointer == CustomPointer)
        setCursor(m_hand);
    else
        unsetCursor();
}

void HyperWizard::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position() - surfaceOrigin();
    setPointer(LinkAt(at.x(), at.y()) != 0 ? CustomPointer : DefaultPointer);
}

void HyperWizard::mousePressEvent(QMouseEvent *)
{
    commit();
}

void HyperWizard::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF at = event->position() - surfaceOrigin();
    openEditor(at.x(), at.y());
}

// A double click reaches the control as a second release only; it opens the same editor again.
void HyperWizard::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

bool HyperWizard::eventFilter(QObject *watched, QEvent *event)
{
    const bool fieldEditor = watched == m_text1 || watched == m_combo1 || watched == m_dtPicker1;
    if (fieldEditor && event->type() == QEvent::KeyPress) {
        // Tab leaves an open field as it leaves the sentence: the field is stored and the focus
        // goes to the host's tab stop after or before the sentence, not to another part of it
        // (nor, in the date picker, to the next part of the date).
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (!(keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            (keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab)) {
            const bool forward =
                keyEvent->key() == Qt::Key_Tab && !(keyEvent->modifiers() & Qt::ShiftModifier);
            commit();
            focusNextPrevChild(forward);
            return true;
        }
    }
    if (watched == m_text1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commit();
            return true;
        }
        // Escape leaves the editor open, and goes no further to the host window.
        if (key == Qt::Key_Escape)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool HyperWizard::holds(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

// The focus leaving the control and its editors (their pop-ups included) commits. Losing it
// to another application does not.
void HyperWizard::focusChanged(QWidget *old, QWidget *now)
{
    if (now && holds(old) && !holds(now))
        commit();
}

// Stores the open editor's value into its field, lays the sentence out again and tells the host.
void HyperWizard::commit()
{
    const int active = m_activeLink;
    m_activeLink = 0;

    // Hiding a focused editor would send the focus on to the next window of the host.
    if (active != 0 && holds(QApplication::focusWidget()) && QApplication::focusWidget() != this)
        setFocus(Qt::OtherFocusReason);
    m_text1->hide();
    m_upDown1->hide();
    m_upDown1->setEnabled(false);
    m_combo1->hide();
    m_dtPicker1->hide();
    if (active == 0)
        return;

    OHyperlink &rec = m_model->GetLink(active);
    if (rec.Kind == u"text" || rec.Kind == u"number") {
        rec.Value = m_text1->text();
    } else if (rec.Kind == u"date") {
        rec.Value = QString::number(WizardDate::toSerial(m_dtPicker1->date()));
    } else if (rec.Kind.startsWith(SelectKind)) {
        const bool starred = isStarredChoice(rec.Kind);
        rec.Value = QString::number(m_combo1->currentIndex() + (starred ? 1 : 0));
    }
    layoutSurface();
    update();
    emit Change();
}

void HyperWizard::openEditor(double x, double y)
{
    m_activeLink = LinkAt(x, y);
    if (m_activeLink == 0)
        return;

    const OHyperlink &rec = m_model->GetLink(m_activeLink);
    const int scaleWidth = ScaleWidth();
    const QPoint origin = surfaceOrigin();
    const int v = m_vscroll->value();
    // Two pixels above the field's line as it shows.
    const int top = nearest(rec.PosY - 2 - v * LineHeight());
    const auto place = [&](QWidget *editor, int left, int editorTop, int width) {
        editor->setGeometry(origin.x() + left, origin.y() + editorTop, width, editor->height());
    };

    if (rec.Kind == u"text") {
        place(m_text1, rec.PosX + 268 > scaleWidth ? scaleWidth - 268 : rec.PosX - 2, top, 250);
        m_text1->setText(rec.Value);
        m_text1->show();
        m_text1->raise();
        m_text1->selectAll();
        m_text1->setFocus(Qt::MouseFocusReason);
    } else if (rec.Kind == u"number") {
        m_text1->setText(str(num(rec.Value)));
        place(m_text1, rec.PosX + 90 > scaleWidth ? scaleWidth - 90 : rec.PosX - 2, top, 60);
        m_text1->show();
        m_text1->raise();
        m_upDown1->move(m_text1->x() + m_text1->width() - 2,
                        origin.y() + nearest(rec.PosY - v * LineHeight()));
        m_upDown1->setEnabled(true);
        m_upDown1->show();
        m_upDown1->raise();
        // Typing replaces the number shown rather than running into it ("0" then "50" is 50).
        m_text1->selectAll();
        m_text1->setFocus(Qt::MouseFocusReason);
    } else if (rec.Kind == u"date") {
        // At least as wide as the field and 20 pixels, and as the style needs for the whole date;
        // being that wide, it is pulled in from the right edge as the list is, so that its
        // button shows.
        const int width = qMax(int(rec.Width) + 20, m_dtPicker1->sizeHint().width());
        int left = rec.PosX - 4;
        if (scaleWidth - 16 < left + width)
            left = qMax(0, scaleWidth - 16 - width);
        place(m_dtPicker1, left, top, width);
        const auto serial = rec.Value.isEmpty() ? std::nullopt : WizardDate::wholeSerial(rec.Value);
        m_dtPicker1->setDate(serial ? WizardDate::toDate(*serial) : ambientToday());
        m_dtPicker1->show();
        m_dtPicker1->raise();
        m_dtPicker1->setFocus(Qt::MouseFocusReason);
    } else if (rec.Kind.startsWith(SelectKind)) {
        const bool starred = isStarredChoice(rec.Kind);
        m_combo1->clear();
        // A starred list holds the options only; any other begins with "<select>".
        const QStringList list = starred
                                     ? SplitEscaped(rec.Kind.mid(SelectKind.size() + 1), QStringLiteral(";"))
                                     : SplitEscaped(rec.Kind, QStringLiteral(";"));
        const QFontMetricsF picture1(m_combo1->font(), m_combo1);
        double w = rec.Width;
        double widestShown = 0;
        for (const QString &element : list) {
            w = qMax(w, picture1.horizontalAdvance(element));
            const QString shown = GetItem(SplitEscaped(element, QStringLiteral("|")), 0);
            widestShown = qMax(widestShown, picture1.horizontalAdvance(shown));
            m_combo1->addItem(shown);
        }
        // Some entry always stays selected, so a commit stores an option the sentence can show.
        const double chosen = qBound(-1.0, num(rec.Value), double(m_combo1->count()) + 1);
        const int index = nearest(chosen) - (starred ? 1 : 0);
        m_combo1->setCurrentIndex(qBound(0, index, qMax(0, int(m_combo1->count()) - 1)));
        // Beside the text the list needs room for its arrow: 18 pixels, or what the style draws.
        const double room = qMax(18.0, m_combo1->sizeHint().width() - widestShown);
        double left = rec.PosX - 4;
        if (scaleWidth - 16 - room < left + w)
            left = scaleWidth - w - room - 16;
        place(m_combo1, nearest(left), top, nearest(w + room));
        m_combo1->show();
        m_combo1->raise();
        m_combo1->setFocus(Qt::MouseFocusReason);
    }
    // Any other kind opens no editor; its field stays the active one until the next commit.
    setPointer(DefaultPointer);
}
