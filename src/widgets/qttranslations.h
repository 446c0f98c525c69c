#pragma once

class QCoreApplication;

// Qt's own texts (the buttons of standard dialogs, the file dialog's labels,
// the context menus of edits) in Persian, from Qt's translations of the
// installation (Debian package qt6-translations-l10n). One file, loaded once
// at start; without it Qt's texts stay English. False when it is missing.
bool InstallQtTranslations(QCoreApplication &app);
