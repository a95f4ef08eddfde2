// Parsing the scaling-method and wizard-level strings.
#include "ScalingMethods.h"

namespace peekora::conf {

std::vector<ScalingMethod> ParseScalingMethods(const QString& text) {
    std::vector<ScalingMethod> list;
    // Blank or whitespace-only text gives an empty list rather than one entry with an empty name.
    if (text.trimmed().isEmpty()) return list;
    for (const QString& piece : text.split(';')) {
        const int colon = piece.indexOf(':');
        bool ok = false;
        // For "Fast Bilinear:1" the part after the colon parses to 1; a piece with an unparsable
        // number, or with no colon, gets flags 0.
        const int flags = colon < 0 ? 0 : piece.mid(colon + 1).trimmed().toInt(&ok);
        // The name is not trimmed, so spaces around it are kept.
        list.push_back({colon < 0 ? piece : piece.left(colon), ok ? flags : 0});
    }
    return list;
}

std::vector<ScalingMethod> TranslatedScalingMethods(const QString& reference, const QString& translated) {
    std::vector<ScalingMethod> list = ParseScalingMethods(reference);
    const std::vector<ScalingMethod> names = ParseScalingMethods(translated);
    for (size_t i = 0; i < list.size() && i < names.size(); ++i) {
        // Only names come from the translation; an empty translated name keeps the reference one,
        // and surplus translated entries are ignored.
        if (!names[i].name.trimmed().isEmpty()) list[i].name = names[i].name;
    }
    return list;
}

QStringList TranslatedLevelNames(const QString& reference, const QString& translated) {
    QStringList list = reference.split(';');
    const QStringList names = translated.split(';');
    for (int i = 0; i < list.size() && i < names.size(); ++i) {
        // The reference list fixes the result's length; the translation can only rename entries.
        if (!names[i].trimmed().isEmpty()) list[i] = names[i];
    }
    return list;
}

}  // namespace peekora::conf
