// Formatting of resource strings with typed arguments: printf-style conversions (%d, %i, %u, %s,
// %ls, %%) and numbered inserts (%1!d!, %2!s!). Arguments carry their type, so a count is written
// the way the conversion asks and a mismatched string can never read past its arguments.
#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

namespace peekora::conf {

using FormatArgument = std::variant<int64_t, QString>;

// The conversions of a format: integer conversions as "d", text as "s", in order of appearance
// ("Upper Limit: %i%%" → "d"), followed by the numbered inserts as a sorted set ("1d2s"). Two
// formats take the same arguments exactly when their signatures are equal.
QString ConversionSignature(const QString& format);

// The format with its conversions replaced by the arguments: integers for d/i/u, text for s/ls.
// A conversion without a matching argument is written as nothing.
QString FormatText(const QString& format, std::initializer_list<FormatArgument> arguments);

}  // namespace peekora::conf
