/*
 * Turns freeze records into JSON text and back, and stores that text in a file. Writing goes
 * through a temporary file that is flushed and then renamed over the old ledger, after which the
 * folder is synced. Reading is all or nothing: `Decoder` keeps a fault as text, its later reads
 * then yield defaults, and `decodeLedger` discards the records already read. Encoder and decoder
 * share their key names and units, so a change to one needs the same change in the other.
 */
#include "freeze/Ledger.h"

#include "base/RegularFile.h"
#include "base/SupportDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

QJsonObject encodeIdentity(const ProcessIdentity& id)
{
    // Integers, not doubles: start times must read back exactly.
    return QJsonObject{
        {"executablePath", id.executablePath},
        {"pid", static_cast<qint64>(id.pid)},
        {"startMicroseconds", static_cast<qint64>(id.startMicroseconds)},
        {"startSeconds", static_cast<qint64>(id.startSeconds)},
    };
}

// Microsecond ticks become fractional milliseconds: 1500250 is written as 1500.25.
double millisecondsSince1970(Timestamp t)
{
    return static_cast<double>(t.time_since_epoch().count()) / 1000.0;
}

// Rounds to the nearest microsecond, because the division on writing can leave a tiny binary error
// that truncation would turn into one microsecond less. 1500.25 gives 1500250 again.
Timestamp fromMilliseconds(double ms)
{
    return Timestamp(std::chrono::microseconds(std::llround(ms * 1000.0)));
}

// Reads one object strictly; the first fault found is kept in `error`.
class Decoder {
public:
    QString error;

    // An empty `error` is the only sign of success, so each failure must set a text that is not
    // empty.
    bool ok() const { return error.isEmpty(); }

    // Returns nothing once a fault exists, which lets callers read field after field without
    // checking each one. The defaults they collect meanwhile never leave `decodeLedger`.
    std::optional<QJsonValue> member(const QJsonObject& object, const QString& where, const char* key)
    {
        if (!ok())
            return std::nullopt;
        const auto it = object.constFind(QLatin1String(key));
        if (it == object.constEnd()) {
            fail(where, key, QStringLiteral("is missing"));
            return std::nullopt;
        }
        return it.value();
    }

    QString string(const QJsonObject& object, const QString& where, const char* key)
    {
        auto v = member(object, where, key);
        if (!v)
            return {};
        if (!v->isString()) {
            fail(where, key, QStringLiteral("must be a string"));
            return {};
        }
        return v->toString();
    }

    // Accepts 0 to `max`, both included. The 0 returned on a fault looks like a valid value, so
    // `ok()` has to decide whether the result counts.
    qint64 integer(const QJsonObject& object, const QString& where, const char* key, qint64 max)
    {
        auto v = member(object, where, key);
        if (!v)
            return 0;
        if (!v->isDouble()) {
            fail(where, key, QStringLiteral("must be a number"));
            return 0;
        }
        // toInteger() gives its default for any number that is not a whole
        // qint64, so two different defaults tell a whole number apart.
        const qint64 a = v->toInteger(-1);
        // For 12.5 the calls give -1 and -2, which differ, so it is refused. A stored -1 gives -1
        // twice and is caught by the test for negative numbers instead.
        const qint64 b = v->toInteger(-2);
        if (a != b || a < 0 || a > max) {
            fail(where, key, QStringLiteral("must be a whole number from 0 to %1").arg(max));
            return 0;
        }
        return a;
    }

    ProcessIdentity identity(const QJsonValue& value, const QString& where)
    {
        // The assignment to `error` below bypasses `fail`, so this check is what protects an
        // earlier fault from being overwritten.
        if (!ok())
            return {};
        if (!value.isObject()) {
            error = QStringLiteral("%1 must be an object").arg(where);
            return {};
        }
        const QJsonObject o = value.toObject();
        ProcessIdentity id;
        id.executablePath = string(o, where, "executablePath");
        // The limit passed to `integer` makes the narrowing cast lossless.
        id.pid = static_cast<std::int32_t>(integer(o, where, "pid", std::numeric_limits<std::int32_t>::max()));
        id.startMicroseconds =
            static_cast<std::uint64_t>(integer(o, where, "startMicroseconds", std::numeric_limits<qint64>::max()));
        id.startSeconds =
            static_cast<std::uint64_t>(integer(o, where, "startSeconds", std::numeric_limits<qint64>::max()));
        return id;
    }

    // `index` counts from 0 and goes into the error text, as in: record 0, "helpers"[2]: "pid" is
    // missing. Call it only while `ok()` holds, because a value that is not an object sets `error`
    // directly.
    FreezeRecord record(const QJsonValue& value, qsizetype index)
    {
        const QString where = QStringLiteral("record %1").arg(index);
        if (!value.isObject()) {
            error = QStringLiteral("%1 must be an object").arg(where);
            return {};
        }
        const QJsonObject o = value.toObject();
        FreezeRecord r;
        r.bundleID = string(o, where, "bundleID");
        if (auto at = member(o, where, "frozenAt")) {
            if (!at->isDouble() || !std::isfinite(at->toDouble()))
                fail(where, "frozenAt", QStringLiteral("must be a number"));
            else
                r.frozenAt = fromMilliseconds(at->toDouble());
        }
        if (auto helpers = member(o, where, "helpers")) {
            if (!helpers->isArray()) {
                fail(where, "helpers", QStringLiteral("must be an array"));
            } else {
                const QJsonArray list = helpers->toArray();
                // Stops at the first faulty helper, as the rest could add nothing to the error.
                for (qsizetype i = 0; i < list.size() && ok(); ++i)
                    r.helpers.push_back(identity(list.at(i), QStringLiteral("%1, \"helpers\"[%2]").arg(where).arg(i)));
            }
        }
        if (auto main = member(o, where, "main"))
            r.main = identity(*main, QStringLiteral("%1, \"main\"").arg(where));
        r.name = string(o, where, "name");
        // Optional: ledgers from before it lack it.
        if (o.contains(QLatin1String("bootID")))
            r.bootID = string(o, where, "bootID");
        // Optional: a record without them was stopped with signals.
        if (o.contains(QLatin1String("scopePath"))) {
            // `scopePath` decides whether there is a scope: with it `scopeInode` is required,
            // without it a lone `scopeInode` is ignored.
            ScopeIdentity scope;
            scope.path = string(o, where, "scopePath");
            scope.inode =
                static_cast<std::uint64_t>(integer(o, where, "scopeInode", std::numeric_limits<qint64>::max()));
            r.scope = scope;
        }
        return r;
    }

private:
    // Does nothing when a fault is already held, so the message names the earliest one in reading
    // order.
    void fail(const QString& where, const char* key, const QString& what)
    {
        if (ok())
            error = QStringLiteral("%1: \"%2\" %3").arg(where, QLatin1String(key), what);
    }
};

// Makes a rename inside `folder` durable.
void syncFolder(const QString& folder)
{
    // A failure here is not reported: the new ledger is already in place by then, and only its
    // durability across a power cut is less certain.
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

// Optional keys are left out when unset, not written as empty values, which matches how
// `Decoder::record` tests for their presence.
QByteArray encodeLedger(const std::vector<FreezeRecord>& records)
{
    QJsonArray array;
    for (const FreezeRecord& r : records) {
        QJsonArray helpers;
        for (const ProcessIdentity& h : r.helpers)
            helpers.append(encodeIdentity(h));
        // QJsonObject keeps its keys sorted.
        QJsonObject record{
            {"bundleID", r.bundleID}, {"frozenAt", millisecondsSince1970(r.frozenAt)},
            {"helpers", helpers},     {"main", encodeIdentity(r.main)},
            {"name", r.name},
        };
        if (!r.bootID.isEmpty())
            record.insert(QLatin1String("bootID"), r.bootID);
        if (r.scope) {
            record.insert("scopeInode", static_cast<qint64>(r.scope->inode));
            record.insert("scopePath", r.scope->path);
        }
        array.append(record);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// An empty array is a valid ledger and gives `records` with an empty list, unlike zero bytes,
// which are a JSON parse error here and which `readLedger` handles before calling.
LedgerContents decodeLedger(const QByteArray& json)
{
    LedgerContents result;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.kind = LedgerContents::Kind::unreadable;
        result.error =
            QStringLiteral("not valid JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return result;
    }
    if (!doc.isArray()) {
        result.kind = LedgerContents::Kind::unreadable;
        result.error = QStringLiteral("the file does not hold a JSON array of records");
        return result;
    }
    const QJsonArray array = doc.array();
    Decoder decoder;
    for (qsizetype i = 0; i < array.size() && decoder.ok(); ++i)
        result.records.push_back(decoder.record(array.at(i), i));
    if (!decoder.ok()) {
        result.kind = LedgerContents::Kind::unreadable;
        result.error = decoder.error;
        // One faulty record voids the whole ledger, so a caller never acts on a partial list that
        // seems complete.
        result.records.clear();
        return result;
    }
    result.kind = LedgerContents::Kind::records;
    return result;
}

// Until `commit()` succeeds, each failure leaves the previous ledger untouched.
std::optional<QString> writeLedger(const std::vector<FreezeRecord>& records, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // `createFolder` returns an error text on failure, which is passed on as it is.
    if (auto error = createFolder(folder))
        return error;
    // Whatever else lies there (a FIFO, a device) is not the ledger and is
    // left alone, as a ledger that cannot be read is.
    if (isIrregularFile(path))
        return QStringLiteral("Could not write %1: it is not a regular file").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    const QByteArray bytes = encodeLedger(records);
    if (file.write(bytes) != bytes.size()) {
        // The reason is copied before cancelling, so that the later call cannot change what is
        // reported.
        const QString why = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write %1: %2").arg(path, why);
    }
    // QSaveFile buffers the write, and commit() renames a file whose last
    // flush failed (a full disk, a file-size limit): flush first, so a short
    // ledger never replaces the old one.
    if (!file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write %1: %2").arg(path, why);
    }
    // commit() syncs the new file to disk and renames it over the old one.
    if (!file.commit())
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    // Must follow the rename: syncing the folder earlier would not cover the new directory entry.
    syncFolder(folder);
    return std::nullopt;
}

// A missing file and an empty one both give `noRecords`, so a first launch is not an error. Each
// `unreadable` result names the path.
LedgerContents readLedger(const QString& path)
{
    using Status = RegularFileRead::Status;
    LedgerContents result;
    const RegularFileRead file = readRegularFile(path, kMaxLedgerBytes);
    // Fills the outer `result` and returns a copy of it, so each case below can return in one
    // step.
    auto unreadable = [&](const QString& why) {
        result.kind = LedgerContents::Kind::unreadable;
        result.error = QStringLiteral("Could not read %1: %2").arg(path, why);
        return result;
    };
    switch (file.status) {
    case Status::missing: return result;
    case Status::notRegular: return unreadable(QStringLiteral("it is not a regular file"));
    case Status::tooLarge:
        return unreadable(QStringLiteral("it is larger than %1 MiB").arg(kMaxLedgerBytes / (1024 * 1024)));
    case Status::failed: return unreadable(QString::fromLocal8Bit(std::strerror(file.error)));
    case Status::ok: break;
    }
    // Tested before decoding, since the parser would report empty input as malformed.
    if (file.bytes.isEmpty())
        return result;
    result = decodeLedger(file.bytes);
    // The decoder knows only the text, so the path is put in front here, giving a message of the
    // form path, colon, fault.
    if (result.kind == LedgerContents::Kind::unreadable)
        result.error = QStringLiteral("%1: %2").arg(path, result.error);
    return result;
}

}  // namespace tarnhalt
