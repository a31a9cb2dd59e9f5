#pragma once
// Qt's own texts (the file dialogs' "Look in", "File name", the OK and Cancel
// of question boxes) in the language chosen for the tool's texts.

// Installs Qt's Japanese catalogue when the chosen language is Japanese and
// removes it otherwise. Returns false when Japanese was asked for and the
// catalogue is not installed (Qt's texts then stay English).
bool ApplyQtTranslations();
