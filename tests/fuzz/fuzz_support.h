// What the fuzz targets share: a scratch directory of their own, entered at the first input,
// and a loud stop when a check fails, so that libFuzzer keeps the input as a crash.
#pragma once

#include <string>
#include <string_view>

namespace vandrel::fuzz {

// Makes a private directory under the temporary directory, enters it and removes it at exit.
// Paths handed to the target before its first input (the seed corpus) must be absolute.
void EnterScratchDirectory();

// Prints "fuzz check failed: WHAT" (and the bytes that show it, when given) and aborts.
[[noreturn]] void Fail(const std::string& what, std::string_view shown = {});

// text in single quotes with CR, LF, tab, NUL and other control bytes as C escapes.
std::string Quoted(std::string_view text);

// text with a CR before each LF: what a CR LF run writes where an LF run writes text.
std::string WithCrLf(std::string_view text);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

}  // namespace vandrel::fuzz
