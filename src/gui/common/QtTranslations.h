#pragma once

// Qt's own texts (file, print and font dialogs, standard buttons) in Simplified Chinese,
// whatever the machine's locale: the program speaks Chinese only. Call once, after the
// application object exists; false when Qt's translation is not installed
// (qt6-translations-l10n).
bool installQtChineseTranslations();
