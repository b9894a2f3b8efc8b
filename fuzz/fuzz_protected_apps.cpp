// The protected-applications list as the settings read it from the user's
// store, where any program or a hand edit may have left any bytes: loading
// takes a valid list whole or ignores it, and writes nothing back.
#include "FuzzSupport.h"

#include "prefs/AppSettings.h"

#include <QHash>

using namespace tarnhalt;
using tarnhalt::fuzz::check;

namespace {

const QString kKey = QStringLiteral("protectedApps");

class MemoryStore : public KeyValueStore {
public:
    QHash<QString, QVariant> values;
    int writes = 0;

    std::optional<QVariant> value(const QString& key) const override
    {
        const auto it = values.constFind(key);
        return it == values.constEnd() ? std::nullopt : std::optional(*it);
    }
    std::optional<QString> setValue(const QString& key, const QVariant& value) override
    {
        ++writes;
        values.insert(key, value);
        return std::nullopt;
    }
};

// The store may hand the value back as bytes or, from a text file, as text.
void loadFrom(const QVariant& stored)
{
    MemoryStore store;
    store.values.insert(kKey, stored);
    const QByteArray bytes = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    const std::optional<QList<ProtectedApp>> decoded = decodeProtectedApps(bytes);

    AppSettings settings(store);
    check(store.writes == 0, "loading writes nothing back");
    check(settings.protectedApps() == decoded.value_or(QList<ProtectedApp>()), "the list is taken whole or not at all");
    if (!decoded)
        return;
    check(decodeProtectedApps(encodeProtectedApps(*decoded)) == decoded, "a valid list reads back the same");

    // The next change writes a list that reads back as the settings hold it.
    if (decoded->isEmpty())
        settings.addProtectedApp(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    else
        settings.removeProtectedApp(decoded->first().bundleID);
    const auto written = decodeProtectedApps(store.values.value(kKey).toByteArray());
    check(written == settings.protectedApps(), "the written list is the list held");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    loadFrom(QVariant(bytes));
    loadFrom(QVariant(QString::fromUtf8(bytes)));
    return 0;
}
