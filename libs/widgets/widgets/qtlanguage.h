// SPDX-License-Identifier: MIT
#pragma once
// What follows the chosen language beyond the tool's own texts: Qt's texts
// (the file dialogs' "Look in", "File name", the OK and Cancel of question
// boxes) and the application font.

// True when Japanese is the chosen language; false in English and in the
// tools without a language choice.
bool JapaneseChosen();

// Installs Qt's Japanese catalogue and makes Japanese the default locale when
// the chosen language is Japanese; removes the catalogue and restores the
// desktop's locale otherwise. Returns false when Japanese was asked for and the
// catalogue is not installed (Qt's texts then stay English).
bool ApplyQtTranslations();

// In Japanese the application font becomes a Japanese font, whose Latin
// letters and digits draw the rest of a line, so that a label never mixes
// two fonts (digits of the default font beside kana of a fallback font).
// In English the default font is restored.
void ApplyLanguageFont();
