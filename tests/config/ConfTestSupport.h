// What the configuration tool's tests share: one offscreen QApplication for the program, a fixture
// with its own machine root that records message boxes instead of showing them, satellites made
// on the fly with rcc, and registry reads of both views.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/DisplayDirection.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/ProgramLocation.h"
#include "peekora_test/TempRoot.h"
#include "platform/registry.h"

namespace peekora_test {

// The program's QApplication on the offscreen platform, made on first use and kept to the end.
QApplication& App();

// A satellite bundle `file` in `folder` for `language`, holding `strings` (number → text) and no
// dialogs (those come from the built-in set). Fails the test when rcc fails.
void MakeSatellite(const std::string& folder, const std::string& file, uint16_t language,
                   const std::map<int, std::string>& strings);

// A number of HKLM\`subKey` in one view; absent when it cannot be read.
std::optional<DWORD> ReadViewDword(const wchar_t* subKey, const wchar_t* name, REGSAM view);

class ConfTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shipped satellites (the build's bin folder) and a library folder of this test's root
    // holding none of the handler libraries.
    peekora::conf::ProgramLocation ShippedLocation() const;
    // A location whose satellites and libraries are two empty folders of this test's root.
    peekora::conf::ProgramLocation EmptyLocation() const;

    std::vector<peekora::conf::BoxRequest> boxes_;
    bool answer_ = true;  // what the recorded boxes answer
};

}  // namespace peekora_test
