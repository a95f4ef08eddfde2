// The scaling methods and wizard levels the Settings page offers, read from the string table:
// "Nearest Neighbor:16;Fast Bilinear:1;..." (names with the scaler flags the engine takes) and
// "Speed;Balanced;Quality". The entries and their flags always come from the built-in table; a
// translation only renames them by position, and a name it lacks stays English, so a short or
// garbled translation can never shorten the list or change a flag.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace peekora::conf {

struct ScalingMethod {
    QString name;
    int32_t flags;
};

// Entries of a scaling-method list in its written order; a piece without a readable flag number
// keeps its name with flags 0.
std::vector<ScalingMethod> ParseScalingMethods(const QString& text);

// The built-in list (`reference`) renamed by the translated list (`translated`) position by position.
std::vector<ScalingMethod> TranslatedScalingMethods(const QString& reference, const QString& translated);

// The built-in level names renamed by position from the translated ones.
QStringList TranslatedLevelNames(const QString& reference, const QString& translated);

}  // namespace peekora::conf
