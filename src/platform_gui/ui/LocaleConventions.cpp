#include "LocaleConventions.h"

#include <QRegularExpression>

namespace platform::gui {
namespace {

std::u16string text(const QString& value) {
    return std::u16string(reinterpret_cast<const char16_t*>(value.utf16()), static_cast<size_t>(value.size()));
}

// Not every font the program draws with has the narrow no-break space some
// locales group digits with; the no-break space reads the same.
std::u16string printable(std::u16string value) {
    for (char16_t& c : value)
        if (c == u'\u202F') c = u'\u00A0';
    return value;
}

// The unit of 1000^power as the locale writes a size of one such unit ("ko",
// "GB"): what follows the number.
QString unitOf(const QLocale& locale, int power) {
    qint64 amount = 1;
    for (int i = 0; i < power; ++i) amount *= 1000;
    const QString written = locale.formattedDataSize(amount, 0, QLocale::DataSizeSIFormat);
    const qsizetype space = written.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
    return space < 0 ? QString() : written.mid(space + 1);
}

}  // namespace

platform::texts::Conventions localeConventions(const QLocale& locale) {
    platform::texts::Conventions c;
    c.shortDate = text(locale.dateFormat(QLocale::ShortFormat));
    c.shortTime = text(locale.timeFormat(QLocale::ShortFormat));
    if (!locale.amText().isEmpty()) c.am = text(locale.amText());
    if (!locale.pmText().isEmpty()) c.pm = text(locale.pmText());
    c.decimalPoint = printable(text(locale.decimalPoint()));
    c.groupSeparator = printable(text(locale.groupSeparator()));
    // The program's own spelling where the locale's differs only in case
    // ("KB" for "kB"); the locale's own units otherwise ("Mo", "Gt").
    for (int power = 1; power < static_cast<int>(c.byteUnits.size()); ++power) {
        const QString unit = unitOf(locale, power);
        if (!unit.isEmpty() && unit.compare(QString::fromStdU16String(c.byteUnits[power]), Qt::CaseInsensitive) != 0)
            c.byteUnits[power] = text(unit);
    }
    // The byte is the kilobyte's last letter: "o" beside "ko".
    if (!c.byteUnits[1].empty()) c.byteUnits[0] = c.byteUnits[1].substr(c.byteUnits[1].size() - 1);
    return c;
}

}  // namespace platform::gui
