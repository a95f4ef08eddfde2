// The display language: the program's own language, the language last applied, and the satellite
// that provides it. While a satellite is loaded it is the current resource module; releasing it
// makes the built-in set current first.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ProgramLocation.h"
#include "SatelliteBundle.h"

namespace peekora::conf {

// Display name → language identifier, ordered by plain code-unit comparison.
using LanguageTable = std::map<std::wstring, uint16_t>;

// The language's own name with a capital first letter ("Français"); its name in English when the
// table has no own name; "<id> - ???" when it has neither.
std::wstring LanguageDisplayName(uint16_t id);

class SatelliteLanguage {
public:
    explicit SatelliteLanguage(ProgramLocation location);
    ~SatelliteLanguage();
    SatelliteLanguage(const SatelliteLanguage&) = delete;
    SatelliteLanguage& operator=(const SatelliteLanguage&) = delete;

    uint16_t OwnLanguage() const { return ownLanguage_; }
    uint16_t CurrentLanguage() const { return currentLanguage_; }
    void SetCurrentLanguage(uint16_t id) { currentLanguage_ = id; }
    // The satellite file in use, empty while the program's own resources are current.
    QString SatelliteFile() const { return satellite_ ? satellite_->File() : QString(); }

    // The own language and every satellite beside the program that names a language. Satellites
    // whose languages share a name are listed with their countries, so each stays selectable.
    LanguageTable ListLanguages() const;

    // Loads the current language, falling back from a country to the language alone and then to
    // the language's main country; the current language ends as the last identifier tried.
    bool ApplyLanguage();
    // Makes `id`'s resources current: the own set for the own language, else its satellite.
    bool LoadLanguage(uint16_t id);

private:
    void ReleaseSatellite();

    ProgramLocation location_;
    uint16_t ownLanguage_ = 0;
    uint16_t currentLanguage_ = 0;
    std::unique_ptr<SatelliteBundle> satellite_;
};

}  // namespace peekora::conf
