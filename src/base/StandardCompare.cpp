#include "base/StandardCompare.h"

#include <QCollator>
#include <QLocale>

namespace tarnhalt {
namespace {

QCollator makeCollator()
{
    // The C locale collates byte by byte and ignores numeric mode; English
    // rules order names the way a user expects instead.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace

int standardCompare(const QString& a, const QString& b)
{
    // QCollator is not safe to share between threads; one per thread.
    thread_local const QCollator collator = makeCollator();
    return collator.compare(a, b);
}

bool localizedCaseInsensitiveContains(const QString& text, const QString& part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

}  // namespace tarnhalt
