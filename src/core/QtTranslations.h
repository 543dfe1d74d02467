#pragma once
// Qt's own texts in Japanese: the standard buttons of message boxes ("はい",
// "キャンセル"), the file dialogs and the context menus of edits, beside the
// program's own Japanese captions.
class QCoreApplication;

// Loads Qt's Japanese catalogue from Qt's translation folder and installs it
// in the application, with the kinds of files the file dialog names, which
// that catalogue lacks ("Folder"). Returns false when the catalogue is not
// there (the standard texts then stay in English).
bool InstallQtTranslations(QCoreApplication *app);
