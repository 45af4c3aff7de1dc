// Code page 437, the character set of every game text, name and path, and its
// Unicode forms on the host side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The glyph the PC's video adapter draws for a byte, control bytes included
// (01h is ☺, F9h is ∙); 00h draws as a blank.
char32_t Cp437Glyph(std::uint8_t byte);

// The printable ASCII character (20h-7Eh) nearest to a byte's glyph, for a
// terminal or a text with no other characters: 01h ☺ is 'o', C9h ╔ is '+',
// 84h ä is 'a'; 20h-7Eh are themselves.
char Cp437NearestAscii(std::uint8_t byte);

// Text conversion at the host boundary: bytes 00h-7Fh are ASCII, 80h-FFh the
// code page's letters and line-drawing characters.
std::string Cp437ToUtf8(std::string_view cp437);
// The same, but every byte shown as its glyph (control bytes as pictures).
std::string Cp437GlyphsToUtf8(std::string_view cp437);
// Host text back to CP437; nullopt when the text is not valid UTF-8 or holds a
// character with no CP437 form.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace pc
