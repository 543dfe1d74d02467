/*
 * Puts two translators on the application, a small built-in table for file kinds and Qt's own
 * catalogue loaded from disk. Both are children of the application and found again by object name,
 * so repeated calls add no duplicates.
 */
#include "core/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The kinds of entries the file dialog's type column names. Qt's Japanese
// catalogue lacks them, so the dialog said "Folder" beside Japanese texts.
class FileTypeTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *source, const char * = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !source) return {};
        static const struct {
            const char *source;
            const char *text;
        } kTexts[] = {{"Folder", "フォルダー"},   {"File Folder", "フォルダー"}, {"File", "ファイル"},
                      {"Drive", "ドライブ"},      {"Shortcut", "ショートカット"}, {"Alias", "エイリアス"},
                      {"Unknown", "不明"}};
        for (const auto &t : kTexts)
            if (qstrcmp(source, t.source) == 0) return QString::fromUtf8(t.text);
        // A null string makes Qt go on to the next installed translator.
        return {};
    }

    // Nothing is loaded into the base class, which would report itself empty; Qt then sends no
    // language change event on installing.
    bool isEmpty() const override { return false; }
};

} // namespace

bool InstallQtTranslations(QCoreApplication *app)
{
    if (!app) return false;
    const QString name = QStringLiteral("QtJapanese");
    if (app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly)) return true;
    const QString typesName = QStringLiteral("QtJapaneseFileTypes");
    // Checked apart from the catalogue: this translator stays installed when loading fails below,
    // and a later call must not add another.
    if (!app->findChild<QTranslator *>(typesName, Qt::FindDirectChildrenOnly)) {
        auto *types = new FileTypeTranslator(app);
        types->setObjectName(typesName);
        QCoreApplication::installTranslator(types);
    }
    auto *t = new QTranslator(app);
    t->setObjectName(name);
    if (!t->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Deleting it also frees the name, so the next call tries to load again instead of
        // returning true.
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    return true;
}
