// Unit names and cgroup paths: any process can name its own scope through
// systemd, so the names read from /proc/<pid>/cgroup are anyone's text.
#include "FuzzSupport.h"

#include "platform/linux/CgroupAppID.h"

using namespace tarnhalt;
using tarnhalt::fuzz::check;

namespace {

void readName(const QString& text)
{
    const QStringList ids = appIDsFromUnitName(text);
    check(!ids.contains(QString()), "an application ID is never empty");
    // A path of one unit names what that unit names.
    if (!text.contains(u'/'))
        check(appIDsFromCgroupPath(text) == ids, "a path of one unit is that unit");
    for (const QString& id : appIDsFromCgroupPath(text))
        check(!id.isEmpty(), "an application ID is never empty");
    const QString plain = unescapeUnitName(text);
    if (!text.contains(u'\\'))
        check(plain == text, "text without escapes is left as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    readName(QString::fromUtf8(bytes));
    // Each byte as one character, as a path read with a single-byte locale.
    readName(QString::fromLatin1(bytes));
    return 0;
}
