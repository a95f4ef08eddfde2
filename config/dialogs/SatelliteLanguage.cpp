// Listing, choosing and loading display languages.
#include "SatelliteLanguage.h"

#include <QDir>
#include <cwctype>
#include <set>

#include "Resources.h"
#include "platform/locale.h"

namespace peekora::conf {
namespace {

std::wstring LocaleText(uint16_t id, LCTYPE type) {
    wchar_t buffer[201];
    // GetLocaleInfoW counts the terminating null in its result and returns 0 on failure, so only n
    // above 1 gives text, and the null is dropped.
    const int n = GetLocaleInfoW(id, type, buffer, 201);
    return n > 1 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : std::wstring();
}

std::wstring Capitalised(std::wstring name) {
    if (name.empty()) return name;
    // Only one specific non-Latin first letter and the ASCII letters a to z are raised; any other
    // first letter stays as it is.
    if (name[0] == L'\u0440') {
        name[0] = L'\u0420';
    } else if (name[0] >= L'a' && name[0] <= L'z') {
        name[0] = static_cast<wchar_t>(name[0] - L'a' + L'A');
    }
    return name;
}

}  // namespace

std::wstring LanguageDisplayName(uint16_t id) {
    std::wstring name = LocaleText(id, LOCALE_SNATIVELANGNAME);
    if (name.empty()) name = LocaleText(id, LOCALE_SLANGUAGE);
    if (name.empty()) name = std::to_wstring(id) + L" - ???";
    return Capitalised(name);
}

SatelliteLanguage::SatelliteLanguage(ProgramLocation location)
    : location_(std::move(location)), ownLanguage_(Resources::Builtin().Language()) {}

SatelliteLanguage::~SatelliteLanguage() {
    ReleaseSatellite();
}

LanguageTable SatelliteLanguage::ListLanguages() const {
    std::vector<uint16_t> ids;
    // The own language comes first; a built-in set without a version entry (language 0) is not
    // listed.
    if (ownLanguage_ != 0) ids.push_back(ownLanguage_);
    const QDir folder(location_.satelliteFolder);
    const QStringList files =
        folder.entryList({location_.programName + QStringLiteral("???.rcc")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const uint16_t id = SatelliteBundle::ReadLanguage(folder.filePath(file));
        if (id != 0) ids.push_back(id);
    }
    // A name that several languages share gets each one's country, as in "Deutsch (Schweiz)".
    std::map<std::wstring, std::set<uint16_t>> byName;
    // Display names are computed twice per identifier: once here to count the languages sharing a
    // name, and once below.
    for (uint16_t id : ids) byName[LanguageDisplayName(id)].insert(id);
    LanguageTable table;
    for (uint16_t id : ids) {
        std::wstring name = LanguageDisplayName(id);
        if (byName[name].size() > 1) {
            const std::wstring country = LocaleText(id, LOCALE_SNATIVECTRYNAME);
            // When two entries still end with the same name (no country text, or one identifier
            // found twice), the later one replaces the earlier in the map.
            if (!country.empty()) name += L" (" + country + L")";
        }
        table[name] = id;
    }
    return table;
}

bool SatelliteLanguage::ApplyLanguage() {
    // Worked example: 0x0807 tries 0x0807, then the primary language 0x0007, then 0x0407, because
    // its sublanguage bits (10 and up) hold 2, not 1; 0x0409 tries only 0x0409 and 0x0009. Zero
    // loads nothing.
    if (currentLanguage_ == 0) return false;
    const uint16_t selected = currentLanguage_;
    if (LoadLanguage(currentLanguage_)) return true;
    if (selected >= 0x0400) {
        currentLanguage_ = selected & 0x03FF;
        if (LoadLanguage(currentLanguage_)) return true;
    }
    if ((selected >> 10) != 1) {
        currentLanguage_ = (selected & 0x03FF) | 0x0400;
        return LoadLanguage(currentLanguage_);
    }
    return false;
}

bool SatelliteLanguage::LoadLanguage(uint16_t id) {
    if (id == ownLanguage_) {
        ReleaseSatellite();
        return true;
    }
    const std::wstring abbreviation = LocaleText(id, LOCALE_SABBREVLANGNAME);
    // The satellite is named by the system's three-letter abbreviation, so an identifier the
    // system cannot abbreviate has no satellite.
    if (abbreviation.empty()) return false;
    auto bundle = SatelliteBundle::Open(location_.SatellitePath(QString::fromStdWString(abbreviation)));
    // The new bundle is opened before the old one is released, so a failed load leaves the current
    // resources in place.
    if (!bundle) return false;
    ReleaseSatellite();
    satellite_ = std::move(bundle);
    Resources::SetCurrent(&satellite_->Module());
    return true;
}

void SatelliteLanguage::ReleaseSatellite() {
    // The built-in set is made current before the bundle is freed, so Resources never points into
    // a destroyed module.
    Resources::SetCurrent(nullptr);
    satellite_.reset();
}

}  // namespace peekora::conf
