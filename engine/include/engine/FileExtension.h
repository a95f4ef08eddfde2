// The one file-extension rule of the engine: the text after the last dot of the file name (a
// dot in a folder name is no extension), folded to lower case as ExtensionCase.h says; empty
// without one.
#pragma once

#include <string>

std::wstring FileExtension(const std::wstring& name);
