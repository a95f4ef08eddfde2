// Typed formatting of resource strings.
#include "FormatText.h"

#include <QStringList>
#include <vector>

namespace peekora::conf {
namespace {

struct Conversion {
    int start = 0;
    int length = 0;
    int argument = -1;  // numbered insert (0-based), or -1 for the next positional argument
    QChar kind;         // 'd' for every integer conversion, 's' for text, '%' for a literal percent
};

// Reads the conversion at `format[i]` == '%'. Flags, width and precision are skipped: resource
// strings do not use them, and a translated one that does keeps its text.
Conversion ReadConversion(const QString& format, int i) {
    Conversion c;
    c.start = i;
    int j = i + 1;
    if (j < format.size() && format[j] == '%') {
        c.kind = '%';
        c.length = 2;
        return c;
    }
    // Numbered insert: %N!x!
    int k = j;
    int number = 0;
    while (k < format.size() && format[k].isDigit()) number = number * 10 + format[k++].digitValue();
    if (k > j && k < format.size() && format[k] == '!') {
        const int close = format.indexOf('!', k + 1);
        if (close > k + 1) {
            const QString type = format.mid(k + 1, close - k - 1);
            c.argument = number - 1;
            c.kind = type.endsWith('s') ? QChar('s') : QChar('d');
            c.length = close + 1 - i;
            return c;
        }
    }
    while (j < format.size() && QStringLiteral("-+ #0123456789.").contains(format[j])) ++j;
    while (j < format.size() && QStringLiteral("lhz").contains(format[j])) ++j;
    if (j >= format.size()) return c;  // a lone '%' at the end: no conversion
    const QChar letter = format[j];
    if (letter == 'd' || letter == 'i' || letter == 'u') {
        c.kind = 'd';
    } else if (letter == 's' || letter == 'S') {
        c.kind = 's';
    } else {
        return c;
    }
    c.length = j + 1 - i;
    return c;
}

std::vector<Conversion> Conversions(const QString& format) {
    std::vector<Conversion> list;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        const Conversion c = ReadConversion(format, i);
        if (c.length == 0) continue;
        list.push_back(c);
        i += c.length - 1;
    }
    return list;
}

}  // namespace

QString ConversionSignature(const QString& format) {
    // Positional conversions in order; numbered inserts as a sorted set, since a translation may
    // place them in any order.
    QString positional;
    QStringList numbered;
    for (const Conversion& c : Conversions(format)) {
        if (c.kind == '%') continue;
        if (c.argument >= 0) {
            const QString insert = QString::number(c.argument + 1) + c.kind;
            if (!numbered.contains(insert)) numbered << insert;
        } else {
            positional += c.kind;
        }
    }
    numbered.sort();
    return positional + numbered.join(QString());
}

QString FormatText(const QString& format, std::initializer_list<FormatArgument> arguments) {
    const std::vector<FormatArgument> args(arguments);
    QString out;
    int next = 0;
    int copied = 0;
    for (const Conversion& c : Conversions(format)) {
        out += format.mid(copied, c.start - copied);
        copied = c.start + c.length;
        if (c.kind == '%') {
            out += '%';
            continue;
        }
        const int index = c.argument >= 0 ? c.argument : next++;
        if (index < 0 || index >= static_cast<int>(args.size())) continue;
        const FormatArgument& a = args[static_cast<size_t>(index)];
        if (c.kind == 'd') {
            if (const auto* n = std::get_if<int64_t>(&a)) {
                out += QString::number(*n);
            } else {
                out += QString::number(std::get<QString>(a).toLongLong());
            }
        } else if (const auto* text = std::get_if<QString>(&a)) {
            out += *text;
        } else {
            out += QString::number(std::get<int64_t>(a));
        }
    }
    out += format.mid(copied);
    return out;
}

}  // namespace peekora::conf
