#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Where a control keeps its persisted properties between a window's layout and run time.
// A value equal to its default is not stored, so a bag holds only what was changed.
class PropertyBag
{
public:
    QVariant read(const QString &name, const QVariant &defaultValue) const
    {
        return m_values.contains(name) ? m_values.value(name) : defaultValue;
    }
    void write(const QString &name, const QVariant &value, const QVariant &defaultValue)
    {
        if (value == defaultValue)
            m_values.remove(name);
        else
            m_values.insert(name, value);
    }
    bool contains(const QString &name) const { return m_values.contains(name); }
    const QVariantMap &values() const { return m_values; }
    void clear() { m_values.clear(); }

private:
    QVariantMap m_values;
};

// A persisted property: its name in the bag and its default. Each control lists its own in
// one table and reads and writes the bag through it.
struct PersistedProperty
{
    const char *name;
    QVariant defaultValue;
};

// Implemented by every control of the library.
class PersistentControl
{
public:
    virtual ~PersistentControl() = default;
    virtual void ReadProperties(const PropertyBag &bag) = 0;
    virtual void WriteProperties(PropertyBag &bag) const = 0;
    // Sets every persisted property to its default.
    virtual void InitProperties() = 0;
};
