// Text between the layer (byte strings) and Qt (QString).
#pragma once

#include <QString>

#include <string>

namespace platform::view::qt {

// Window texts: UTF-8 when the bytes are valid UTF-8 (paths), else one character per byte.
QString FromLayerText(const std::string& bytes);
std::string ToLayerText(const QString& text);

// Text shown in a text box: line ends "\r\n" become "\n"; back again with "\r\n".
QString FromLayerLines(const std::string& bytes);
std::string ToLayerLines(const QString& text);

// Code page 437 (OEM text on the clipboard).
QString FromCp437(const std::string& bytes);
std::string ToCp437(const QString& text); // characters without a code become '?'

// A static's text with its '&' prefixes resolved ("&&" shows one '&').
QString WithoutMnemonics(const QString& text);

} // namespace platform::view::qt
