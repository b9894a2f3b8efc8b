#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnhalt {

// The user-defaults store: per-key values that report absence.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    // Why the change could not be saved, when it lasts only for this run.
    virtual std::optional<QString> setValue(const QString& key, const QVariant& value) = 0;
};

// Typed reads that behave like the user defaults: absent, or not a number,
// reads as 0 or false. Values may come back as text from an INI file.
std::optional<QString> stringValue(const KeyValueStore& store, const QString& key);
qint64 integerValue(const KeyValueStore& store, const QString& key);
double doubleValue(const KeyValueStore& store, const QString& key);
bool boolValue(const KeyValueStore& store, const QString& key);
std::optional<QByteArray> dataValue(const KeyValueStore& store, const QString& key);

}  // namespace tarnhalt
