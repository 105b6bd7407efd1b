#pragma once

#include "ohyperlink.h"
#include "wizardpattern.h"
#include "wizardtoken.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// The sentence editor without its surface: pattern, field records and the members the host
// calls. The widget wraps it, measures and places the tokens of layout() and opens the
// field editors; hidden renderers use it alone.
class HyperWizardModel : public QObject
{
    Q_OBJECT

public:
    explicit HyperWizardModel(QObject *parent = nullptr);
    ~HyperWizardModel() override;

    // The pattern (or the current one when pattern is empty) filled with data (or the current
    // values when data is empty) as plain text. With dump, the pattern and the values are
    // also loaded, and the sentence laid out anew before returning.
    QString Text(const QString &data = QString(), const QString &pattern = QString(), bool dump = false);
    // The value of field index; a newValue beginning with "^" stores the rest. Returns the
    // value before the change; "" for a field that has no record.
    QString Data(int index, const QString &newValue = QString());
    // Fields laid out by the last layout.
    int DataCount() const { return m_fieldCount; }

    QString Pattern() const { return m_pattern.text(); }
    void setPattern(const QString &pattern);
    const QStringList &Segments() const { return m_pattern.segments(); }

    QString Value() const { return m_value; }
    // Read-only to the host: always ControlError 387 in design mode, 382 at run time.
    void setValue(const QString &value);
    bool designMode() const { return m_designMode; }
    void setDesignMode(bool designMode) { m_designMode = designMode; }

    // Loading from the saved description: straight into place, nothing marked changed and
    // nothing laid out.
    void loadPattern(const QString &pattern);
    void loadValue(const QString &value) { m_value = value; }
    QString storedText() const { return m_storedText; }
    void loadStoredText(const QString &text) { m_storedText = text; }

    // The current values of fields 1 … DataCount, as the host stores them.
    QString wizardData();
    // The same values one by one, as Data gives them.
    QStringList values();

    // The record of field n, created on first use. ControlError 9 below 1, 6 above 32752.
    OHyperlink &GetLink(int n);
    // Upper bound of the field records (they start as 1 to 16 and only grow).
    int linkBound() const { return static_cast<int>(m_links.size()); }

    // Lays the sentence out anew as a paint does: resets the field count, gives every field
    // met its kind, empties a field whose kind changed, selects the starred option of an
    // unset choice and writes dates back as whole day serials. Empty, leaving the field
    // count alone, when there is no pattern. Bad data: ControlError 9, 13 or 6.
    QList<WizardToken> layout();
    // The field at a point of the surface as last laid out, or 0.
    int LinkAt(double x, double y, double scrollValue, double lineHeight) const;

signals:
    // A persisted property was written.
    void propertyChanged(const QString &name);
    // The sentence was laid out anew; the surface should paint it.
    void repaintRequested();

private:
    void refresh();
    WizardToken printField(const QString &kind, int &splice);

    WizardPattern m_pattern;
    std::vector<std::unique_ptr<OHyperlink>> m_links;
    int m_fieldCount = 0;
    QString m_value;
    QString m_storedText;
    bool m_designMode = false;
};
